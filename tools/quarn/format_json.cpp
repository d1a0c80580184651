// JSON for scripts: the fields as the library holds them, untrimmed, with
// numbers as numbers and the yes-or-no texts as booleans.
#include <cstdio>

#include "json.h"
#include "output.h"

namespace quarn::cli {
namespace {

class Object {
 public:
  explicit Object(int indent) : pad_(static_cast<std::size_t>(indent), ' ') {}
  Object& text(const char* key, const std::string& value) { return raw(key, json_string(value)); }
  Object& number(const char* key, long long value) { return raw(key, std::to_string(value)); }
  Object& unsigned_number(const char* key, unsigned long long value) {
    return raw(key, std::to_string(value));
  }
  Object& boolean(const char* key, bool value) { return raw(key, value ? "true" : "false"); }
  Object& raw(const char* key, const std::string& json) {
    body_ += (body_.empty() ? "" : ",\n") + pad_ + "  " + json_string(key) + ": " + json;
    return *this;
  }
  std::string str() const { return "{\n" + body_ + "\n" + pad_ + "}"; }

 private:
  std::string pad_;
  std::string body_;
};

std::string array(const std::vector<std::string>& items, int indent) {
  if (items.empty()) return "[]";
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  std::string out = "[\n";
  for (std::size_t i = 0; i < items.size(); ++i)
    out += pad + "  " + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
  return out + pad + "]";
}

std::string share_json(const Share& s, int indent) {
  return Object(indent)
      .number("entry", s.entry)
      .text("part_dev", s.part_dev)
      .text("share_name", s.share_name)
      .text("base_path", s.base_path)
      .text("mounted_date", s.mounted_date)
      .text("label", s.label)
      .text("fs_type", s.fs_type)
      .unsigned_number("size_kib", s.size_kib)
      .str();
}

std::string disk_json(const Disk& d, int indent) {
  std::vector<std::string> shares;
  for (const Share& s : d.shares) shares.push_back(share_json(s, indent + 4));
  return Object(indent)
      .number("index", d.index)
      .text("map_dev", d.map_dev)
      .unsigned_number("total_size_kib", d.total_size_kib)
      .text("size", d.size_text)
      .text("manufacturer", d.manufacturer)
      .text("product", d.product)
      .text("serial", d.serial)
      .text("revision", d.revision)
      .number("bus", d.bus)
      .number("dev", d.dev)
      .number("port", d.port)
      .text("vendor_id", hex_id(d.vendor_id))
      .text("product_id", hex_id(d.product_id))
      .text("usb_speed", d.usb_speed)
      .text("usb_version", d.usb_version)
      .boolean("connected", d.connected)
      .text("lock_state", d.lock_state)
      .text("password_hint", d.password_hint)
      .boolean("sleep_timer", d.sleep_timer)
      .boolean("second_disk", d.second_disk)
      .number("web_no_display", d.web_no_display)
      .number("host_no", d.host_no)
      .text("share_base", d.share_base)
      .raw("partitions", array(shares, indent + 2))
      .str();
}

}  // namespace

std::string hex_id(std::uint32_t id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04lx", static_cast<unsigned long>(id));
  return buf;
}

std::string format_json(const std::vector<Disk>& disks, const Context& context) {
  std::vector<std::string> items;
  for (const Disk& d : disks) items.push_back(disk_json(d, 2));
  Object top(0);
  top.text("command", context.command).text("root", context.root);
  if (context.command == "scan") top.raw("report", context.report ? json_string(*context.report) : "null");
  top.raw("disks", array(items, 2));
  return top.str() + "\n";
}

}  // namespace quarn::cli
