#include "discovery/usb_list.h"

#include "text/device_text.h"
#include "text/field.h"
#include "text/scan_format.h"
#include "trace/trace.h"

namespace quarn::discovery {
namespace {

constexpr char kUsbfsList[] = "/proc/bus/usb/devices";
constexpr char kDebugfsList[] = "/sys/kernel/debug/usb/devices";

bool has(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

// The text behind the first '=' of a cleaned line; nullopt without one.
std::optional<std::string_view> after_equals(std::string_view line) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return quarn::text::slice(line, eq + 1);
}

// A description text of the device: normalised like the host scan's vendor
// and product, so that the two compare like with like.
void take_description(char (&field)[QUARN_TEXT_LEN], std::string_view line, const char* fallback) {
  const auto value = after_equals(line);
  if (value)
    text::copy_name(field, *value);
  else
    text::copy_into(field, fallback);
}

}  // namespace

// Only a missing usbfs list sends the reader to debugfs: one that exists but
// cannot be read is an empty list, as it always was.
UsbListFile::UsbListFile()
    : from_debugfs_(!platform::exists(kUsbfsList)), file_(from_debugfs_ ? kDebugfsList : kUsbfsList) {
  if (from_debugfs_ && file_.ok()) QUARN_TRACE("USB device list: %s\n", kDebugfsList);
}

void UsbListParser::start_block() {
  facts_.release[0] = '\0';
  facts_.manufacturer[0] = '\0';
  facts_.product[0] = '\0';
  facts_.serial[0] = '\0';
  facts_.version[0] = '\0';
  storage_mark_ = false;
}

UsbListEvents UsbListParser::feed(std::string_view piece) {
  // As much as one piece of the list holds, up to a NUL; once a description
  // test has cleaned the line's end, the tests after it see the cleaned line.
  std::string_view line = text::slice(piece, 0, kUsbListPieceLen - 1);
  line = text::slice(line, 0, line.find('\0'));
  UsbListEvents events;

  if (has(line, "T:")) {
    start_block();
    events.block_start = true;
  }
  if (has(line, "Bus=")) {
    text::FormatScan(line)
        .literal("T:  Bus=").decimal(facts_.bus)
        .literal(" Lev=").decimal(facts_.level)
        .literal(" Prnt=").decimal(facts_.parent)
        .literal(" Port=").decimal(facts_.port)
        .literal(" Cnt=").decimal(facts_.count)
        .literal(" Dev#=").decimal(facts_.dev)
        .literal(" Spd=").decimal(facts_.speed)
        .literal("  MxCh=").decimal(facts_.max_children);
  }
  if (has(line, "Vendor=")) {
    text::FormatScan(line)
        .literal("P:  Vendor=").hex(facts_.vendor_id)
        .literal(" ProdID=").hex(facts_.product_id)
        .literal(" Rev=").word(facts_.release);
  }
  if (has(line, "Manufacturer")) {
    line = text::trim_line_end(line);
    take_description(facts_.manufacturer, line, "Generic");
  }
  if (has(line, "Product")) {
    line = text::trim_line_end(line);
    take_description(facts_.product, line, "External");
  }
  if (has(line, "SerialNumber")) {
    line = text::trim_line_end(line);
    if (const auto value = after_equals(line)) {
      // Decoded before it is cut to its field, as the host scan does, so a
      // long hexadecimal serial still compares equal. Half a piece always
      // fits the field, so the trace can show it from there.
      static_assert((kUsbListPieceLen - 1) / 2 < QUARN_TEXT_LEN);
      char decoded[text::kDecodedSerialLen];
      const auto serial = text::decode_hex_serial_untraced(*value, decoded);
      text::copy_into(facts_.serial, serial ? *serial : *value);
      events.serial_decoded = serial.has_value();
    }
  }
  if (has(line, "D:  Ver=")) {
    text::FormatScan(line).literal("D:  Ver=").word(facts_.version).literal(" Cls=");
  }
  if (has(line, "08(stor.)")) {
    storage_mark_ = true;
    events.storage_class = true;
  }
  if (has(line, "I:*") && storage_mark_) events.storage_interface = true;
  return events;
}

}  // namespace quarn::discovery
