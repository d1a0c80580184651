// The scan documents of docs/json.md. Texts are trimmed and valid UTF-8,
// "not known" is null, numbers and flags are JSON's own types, and every
// field the XML report also carries keeps the report's meaning.
#include <cstdio>

#include "output.h"

namespace quarn::cli {
namespace {

Json fs_type_or_null(const std::string& fs_type) {
  return fs_type == "unknown" ? Json(nullptr) : text_or_null(fs_type);
}

// A decimal the record holds as text (seconds since the epoch, Mbit/s), or
// null where it holds none ("unknow", "").
Json decimal_or_null(const std::string& text) {
  const std::string t = trimmed(text);
  if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos) return nullptr;
  return std::stoll(t);
}


Json report_json(const ReportOutcome& r) {
  static constexpr const char* kStatus[] = {"written", "none", "failed"};
  return Json{{"path", valid_utf8(r.path)}, {"status", kStatus[static_cast<int>(r.status)]}};
}

Json strings(const std::vector<std::string>& texts) {
  Json out = Json::array();
  for (const std::string& t : texts) out.push_back(valid_utf8(t));
  return out;
}

}  // namespace

std::string hex_id(std::uint32_t id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04lx", static_cast<unsigned long>(id));
  return buf;
}

Json share_json(const Share& s) {
  return Json{
      {"entry", s.entry},
      {"part_dev", text_or_null(s.part_dev)},
      {"share_name", text_or_null(s.share_name)},
      {"base_path", text_or_null(s.base_path)},
      {"mounted_date", decimal_or_null(s.mounted_date)},
      {"label", text_or_null(s.label)},
      {"fs_type", fs_type_or_null(s.fs_type)},
      {"size_kib", s.size_kib},
      {"size_bytes", s.size_kib * 1024},
  };
}

Json disk_json(const Disk& d) {
  Json shares = Json::array();
  for (const Share& s : d.shares) shares.push_back(share_json(s));
  return Json{
      {"index", d.index},
      {"map_dev", text_or_null(d.map_dev)},
      {"serial", text_or_null(d.serial)},
      {"vendor", text_or_null(d.manufacturer)},
      {"model", text_or_null(d.product)},
      {"revision", text_or_null(d.revision)},
      {"size_kib", d.total_size_kib},
      {"size_bytes", d.total_size_kib * 1024},
      {"size_text", text_or_null(d.size_text)},
      {"usb_path", text_or_null(d.usb_path)},
      {"bus", d.bus},
      {"dev", d.dev},
      {"usb_port", d.port},
      {"vendor_id", d.vendor_id},
      {"vendor_id_hex", hex_id(d.vendor_id)},
      {"product_id", d.product_id},
      {"product_id_hex", hex_id(d.product_id)},
      {"usb_speed", decimal_or_null(d.usb_speed)},
      {"usb_version", text_or_null(d.usb_version)},
      {"is_connected", d.connected},
      {"lock_state", text_or_null(d.lock_state)},
      {"password_hint", text_or_null(d.password_hint)},
      {"support_pwm", d.sleep_timer},
      {"second_disk", d.second_disk},
      {"web_no_display", d.web_no_display != 0},
      {"host_no", d.host_no},
      {"share_base", text_or_null(d.share_base)},
      {"partitions", shares},
  };
}

std::string format_json(const std::vector<Disk>& disks, const Context& context) {
  Json list = Json::array();
  for (const Disk& d : disks) list.push_back(disk_json(d));
  Json doc{{"schema_version", kSchemaVersion},
           {"command", context.command},
           {"root", context.root.empty() ? Json(nullptr) : Json(valid_utf8(context.root))},
           {"report", context.report ? report_json(*context.report) : Json(nullptr)},
           {"disks", list},
           {"errors", strings(context.errors)},
           {"warnings", strings(context.warnings)}};
  return dump(doc);
}

}  // namespace quarn::cli
