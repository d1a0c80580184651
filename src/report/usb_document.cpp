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

void field_element(XmlSink& out, std::string_view open, std::span<const char> field, std::string_view close) {
  out.markup(open);
  out.field_value(field);
  out.markup(close);
}

void decimal_element(XmlSink& out, std::string_view open, long long value, std::string_view close) {
  out.markup(open);
  out.decimal(value);
  out.markup(close);
}

// The ids as four hexadecimal digits at least, as the web interface has always read them.
void id_element(XmlSink& out, std::string_view open, unsigned long value, std::string_view close) {
  out.markup(open);
  out.hex(value, 4);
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

// Written once for each partition, up to 1,778 times a report: the close of
// each line and the open of the next go out as one run, the values between.
void write_partition_block(const PartitionRecord& p, XmlSink& out) {
  out.markup("    <partition>\n      <share_name>");
  out.field_value(p.share_name);
  out.markup("</share_name>\n      <base_path>");
  out.field_value(p.base_path);
  out.markup("</base_path>\n      <mounted_date>");
  out.field_value(p.mounted_date);
  out.markup("</mounted_date>\n      <fs_type>");
  out.field_value(p.fs_type);
  out.markup("</fs_type>\n      <label>");
  out.field_value(p.label);
  out.markup("</label>\n      <size>");
  out.decimal(static_cast<long long>(p.size));
  out.markup("</size>\n    </partition>\n");
}

}  // namespace

void write_document_head(XmlSink& out) { out.markup("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<config>\n"); }

void write_document_tail(XmlSink& out) { out.markup("</config>\n"); }

void write_usb_block(const DeviceRecord& d, XmlSink& out) {
  const std::string_view maker = field_text(d.manufacturer);
  const std::string_view product = field_text(d.product);
  out.markup("<usb>\n");
  field_element(out, "  <map_dev>", d.map_dev, "</map_dev>\n");
  text_element(out, "  <SN>", or_missing(field_text(d.serial_num)), "</SN>\n");
  device_name_element(out, maker, product);
  text_element(out, "  <model>", or_missing(product), "</model>\n");
  text_element(out, "  <vendor>", or_missing(maker), "</vendor>\n");
  field_element(out, "  <revision>", d.fw_ver, "</revision>\n");
  field_element(out, "  <lock_state>", d.lock_state, "</lock_state>\n");
  // The hint is kept as the drive gives it, in ISO 8859-1; the document is UTF-8.
  out.markup("  <password_hint>");
  out.latin1_value(field_text(d.password_hint));
  out.markup("</password_hint>\n");
  id_element(out, "  <vendor_id>", static_cast<unsigned long>(d.vendor_id), "</vendor_id>\n");
  id_element(out, "  <product_id>", static_cast<unsigned long>(d.product_id), "</product_id>\n");
  decimal_element(out, "  <usb_port>", d.usb_port, "</usb_port>\n");
  field_element(out, "  <usb_version>", d.usb_version, "</usb_version>\n");
  field_element(out, "  <usb_speed>", d.usb_speed, "</usb_speed>\n");
  decimal_element(out, "  <support_pwm>", d.support_pwm, "</support_pwm>\n");
  field_element(out, "  <is_connected>", d.is_connected, "</is_connected>\n");
  decimal_element(out, "  <web_no_display>", d.web_no_display, "</web_no_display>\n");
  decimal_element(out, "  <total_size>", static_cast<long long>(d.total_size), "</total_size>\n");
  field_element(out, "  <share_base>", d.share_base, "</share_base>\n");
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
