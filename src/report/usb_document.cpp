#include "report/usb_document.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "build/maker_ids.h"
#include "text/field.h"

namespace quarn::report {
namespace {

using text::field_text;

constexpr std::string_view kMissing = "N/A";
constexpr std::string_view kCameraMaker = "GoPro";
constexpr std::string_view kLocked = "locked";

// Entries of size 0 are empty slots and size 1 is an extended-partition
// container: neither is a partition to show.
constexpr uint64_t kSmallestPartition = 2;

std::string_view or_missing(std::string_view text) { return text.empty() ? kMissing : text; }

void text_element(XmlSink& out, std::string_view open, std::string_view value, std::string_view close) {
  out.markup(open);
  out.value(value);
  out.markup(close);
}

void device_name_element(XmlSink& out, std::string_view maker, std::string_view product) {
  out.markup("  <device_name>");
  if (maker.empty()) {
    out.value(product);
  } else if (product.empty()) {
    out.value(maker);
  } else {
    out.value(maker);
    if (maker.find(kCameraMaker) != std::string_view::npos) {
      out.markup(" Camera");
    } else {
      out.markup(" ");
      out.value(product);
    }
  }
  out.markup("</device_name>\n");
}

void write_partition_block(const PartitionRecord& p, XmlSink& out) {
  out.markup("    <partition>\n");
  text_element(out, "      <share_name>", field_text(p.share_name), "</share_name>\n");
  text_element(out, "      <base_path>", field_text(p.base_path), "</base_path>\n");
  text_element(out, "      <mounted_date>", field_text(p.mounted_date), "</mounted_date>\n");
  text_element(out, "      <fs_type>", field_text(p.fs_type), "</fs_type>\n");
  text_element(out, "      <label>", field_text(p.label), "</label>\n");
  out.number("      <size>%lld</size>\n", static_cast<long long>(p.size));
  out.markup("    </partition>\n");
}

}  // namespace

void write_document_head(XmlSink& out) { out.markup("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<config>\n"); }

void write_document_tail(XmlSink& out) { out.markup("</config>\n"); }

void write_usb_block(const DeviceRecord& d, XmlSink& out) {
  const std::string_view maker = field_text(d.manufacturer);
  const std::string_view product = field_text(d.product);
  out.markup("<usb>\n");
  text_element(out, "  <map_dev>", field_text(d.map_dev), "</map_dev>\n");
  text_element(out, "  <SN>", or_missing(field_text(d.serial_num)), "</SN>\n");
  device_name_element(out, maker, product);
  text_element(out, "  <model>", or_missing(product), "</model>\n");
  text_element(out, "  <vendor>", or_missing(maker), "</vendor>\n");
  text_element(out, "  <revision>", field_text(d.fw_ver), "</revision>\n");
  text_element(out, "  <lock_state>", field_text(d.lock_state), "</lock_state>\n");
  // The hint is kept as the drive gives it, in ISO 8859-1; the document is UTF-8.
  out.markup("  <password_hint>");
  out.latin1_value(field_text(d.password_hint));
  out.markup("</password_hint>\n");
  out.number("  <vendor_id>%04lx</vendor_id>\n", static_cast<unsigned long>(d.vendor_id));
  out.number("  <product_id>%04lx</product_id>\n", static_cast<unsigned long>(d.product_id));
  out.number("  <usb_port>%d</usb_port>\n", d.usb_port);
  text_element(out, "  <usb_version>", field_text(d.usb_version), "</usb_version>\n");
  text_element(out, "  <usb_speed>", field_text(d.usb_speed), "</usb_speed>\n");
  out.number("  <support_pwm>%d</support_pwm>\n", d.support_pwm);
  text_element(out, "  <is_connected>", field_text(d.is_connected), "</is_connected>\n");
  out.number("  <web_no_display>%d</web_no_display>\n", d.web_no_display);
  out.number("  <total_size>%lld</total_size>\n", static_cast<long long>(d.total_size));
  text_element(out, "  <share_base>", field_text(d.share_base), "</share_base>\n");
  out.markup("  <partitions>\n");
  for (const PartitionRecord& p : d.partitions) {
    if (p.size >= kSmallestPartition) write_partition_block(p, out);
  }
  // One blank of indentation where the opening line has two: the document
  // keeps the form its readers have always been given.
  out.markup(" </partitions>\n");
  out.markup("</usb>\n");
}

bool is_published(const DeviceRecord& d, bool mounted) {
  if (d.map_dev[0] == '\0') return false;
  return mounted || field_text(d.lock_state) == kLocked || d.vendor_id == kCameraVendorId;
}

void apply_revision_rule(DeviceRecord& d) {
  if (d.vendor_id != kHouseVendorId) return;
  // Only a third character of the text itself counts, not a stale byte
  // behind a shorter release.
  if (::strnlen(d.fw_ver, sizeof d.fw_ver) < 3 || d.fw_ver[2] != '.') return;
  std::swap(d.fw_ver[1], d.fw_ver[2]);
}

}  // namespace quarn::report
