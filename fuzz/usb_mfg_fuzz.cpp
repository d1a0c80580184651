// The USB device list's reader driven with pieces of any length the fuzz
// input picks (the file reader only ever gives whole lines or 127
// characters), and the manufacturing scan over the same list written where
// the library reads it.
#include <cstring>

#include "discovery/usb_list.h"
#include "fuzz/fuzz_support.h"
#include "quarn.h"
#include "text/field.h"

namespace dc = quarn::discovery;
using quarn::fuzz::ScratchRoot;
using quarn::fuzz::terminated;

namespace {

void check_facts(const dc::UsbDeviceFacts& f) {
  FUZZ_CHECK(terminated(f.release) && terminated(f.manufacturer) && terminated(f.product) &&
             terminated(f.serial) && terminated(f.version));
}

// Storage interfaces the reader reports for the list cut with this piece size.
int storage_interfaces(const uint8_t* data, std::size_t size, std::size_t piece_len) {
  dc::UsbListParser parser;
  int found = 0;
  quarn::fuzz::for_each_piece(data, size, piece_len, [&](std::string_view piece, char*) {
    const dc::UsbListEvents events = parser.feed(piece);
    check_facts(parser.facts());
    FUZZ_CHECK(!events.block_start || piece.find("T:") != std::string_view::npos);
    if (events.storage_interface) {
      FUZZ_CHECK(parser.storage_mark());
      ++found;
      parser.clear_storage_mark();
    }
  });
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks a piece size of 2 to 128 bytes for the first pass.
  storage_interfaces(data + 1, size - 1, 2 + data[0] % (dc::kUsbListPieceLen - 1));

  const ScratchRoot& root = ScratchRoot::get();
  root.write("/proc/bus/usb/devices", data + 1, size - 1);
  std::memset(stor_info, 0, sizeof stor_info);
  FUZZ_CHECK(Mfg_Scan_Proc_USB_Storage_Info() == 0);
  const int expected = storage_interfaces(data + 1, size - 1, dc::kUsbListPieceLen);
  int created = 0;
  for (const DeviceRecord& r : stor_info) {
    FUZZ_CHECK(terminated(r.manufacturer) && terminated(r.product) && terminated(r.serial_num) &&
               terminated(r.fw_ver) && terminated(r.usb_version) && terminated(r.usb_speed));
    if (r.is_connected[0] != '\0') {
      // Records are made from index 0 upward, one per storage interface.
      FUZZ_CHECK(created == &r - stor_info);
      FUZZ_CHECK(std::strcmp(r.is_connected, "true") == 0);
      ++created;
    }
  }
  FUZZ_CHECK(created == (expected < MAX_USB_DEVICES ? expected : MAX_USB_DEVICES));
  return 0;
}
