#include "columns.h"

#include <algorithm>
#include <cstdio>

#include "json.h"
#include "output.h"
#include "quarn.h"

namespace quarn::cli {
namespace {

constexpr std::uint32_t kCameraVendorId = 0x2672;

std::string known(std::string_view text) {
  std::string t = trimmed(text);
  return t == "unknow" || t == "N/A" || t == "unknown" ? std::string() : t;
}

std::string note_of(const Disk& d) {
  std::string note;
  const auto add = [&](const std::string& what) {
    if (!note.empty()) note += ", ";
    note += what;
  };
  if (d.map_dev.empty()) add("no block device");
  if (d.vendor_id == kCameraVendorId) add("camera");
  // The library decided with its own ids; name the drives by the same ones.
  const QuarnBuildInfo& build = *quarn_build_info();
  if (d.vendor_id == build.house_vendor_id) {
    if (d.product_id == build.dual_disk_product_id)
      add(d.second_disk ? "two-disk enclosure, disk 2" : "two-disk enclosure, disk 1");
    else
      add("house drive");
  }
  return note;
}

std::string disk_only(const Row& r, std::string value) { return r.share ? std::string() : value; }

const std::vector<Column> kColumns = {
    {"NAME", "kernel name of the disk or the partition",
     [](const Row& r, bool) { return r.share ? r.share->part_dev : r.disk->map_dev; }},
    {"TYPE", "disk or part",
     [](const Row& r, bool) { return std::string(r.share ? "part" : "disk"); }},
    {"SIZE", "size in binary units (bytes with --bytes)",
     [](const Row& r, bool bytes) { return size_text(r.share ? r.share->size_kib : r.disk->total_size_kib, bytes); }},
    {"SIZETEXT", "the disk's size as the library writes it for the web interface",
     [](const Row& r, bool) { return disk_only(r, trimmed(r.disk->size_text)); }, true},
    {"VENDOR", "the disk's maker", [](const Row& r, bool) { return disk_only(r, known(r.disk->manufacturer)); }, true},
    {"MODEL", "the disk's model", [](const Row& r, bool) { return disk_only(r, known(r.disk->product)); }, true},
    {"SERIAL", "the disk's serial number", [](const Row& r, bool) { return disk_only(r, known(r.disk->serial)); }},
    {"REV", "firmware revision", [](const Row& r, bool) { return disk_only(r, known(r.disk->revision)); }, true},
    {"PATH", "USB path as sysfs names it (1-1.3: bus 1, port 1, then port 3 of the hub there)",
     [](const Row& r, bool) { return disk_only(r, r.disk->usb_path); }},
    {"VID:PID", "USB vendor and product id",
     [](const Row& r, bool) {
       return disk_only(r, r.disk->vendor_id || r.disk->product_id
                               ? hex_id(r.disk->vendor_id) + ":" + hex_id(r.disk->product_id)
                               : std::string());
     }},
    {"BUS", "USB bus number", [](const Row& r, bool) { return disk_only(r, r.disk->bus ? std::to_string(r.disk->bus) : ""); }},
    {"DEVNUM", "USB device number on its bus",
     [](const Row& r, bool) { return disk_only(r, r.disk->dev ? std::to_string(r.disk->dev) : ""); }},
    {"SPEED", "USB link speed in Mbit/s",
     [](const Row& r, bool) {
       const std::string s = known(r.disk->usb_speed);
       return disk_only(r, s.empty() ? s : s + "Mb/s");
     }},
    {"VERSION", "USB version the device declares", [](const Row& r, bool) { return disk_only(r, known(r.disk->usb_version)); }},
    {"LOCK", "lock state: unlocked, locked or unsupported",
     [](const Row& r, bool) { return disk_only(r, known(r.disk->lock_state)); }, true},
    {"HINT", "password hint of a locked disk", [](const Row& r, bool) { return disk_only(r, known(r.disk->password_hint)); }, true},
    {"SLEEP", "yes when the disk takes a sleep timer",
     [](const Row& r, bool) { return disk_only(r, r.disk->sleep_timer ? "yes" : "no"); }},
    {"LABEL", "file-system label", [](const Row& r, bool) { return r.share ? known(r.share->label) : std::string(); }, true},
    {"FSTYPE", "file-system type", [](const Row& r, bool) { return r.share ? known(r.share->fs_type) : std::string(); }},
    {"SHARE", "share name on the network", [](const Row& r, bool) { return r.share ? known(r.share->share_name) : std::string(); }, true},
    {"MOUNTPOINT", "where the share is mounted",
     [](const Row& r, bool) { return r.share ? known(r.share->base_path) : std::string(); }, true},
    {"NOTE", "what else is worth knowing (camera, enclosure disk, no block device)",
     [](const Row& r, bool) { return disk_only(r, note_of(*r.disk)); }, true},
};

}  // namespace

const std::vector<Column>& all_columns() { return kColumns; }

const Column* find_column(std::string_view name) {
  for (const Column& c : kColumns) {
    if (c.name.size() == name.size() &&
        std::equal(name.begin(), name.end(), c.name.begin(),
                   [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; }))
      return &c;
  }
  return nullptr;
}

std::vector<std::string> default_columns() {
  return {"NAME", "SIZE", "MODEL", "SERIAL", "PATH", "LOCK", "FSTYPE", "LABEL", "MOUNTPOINT"};
}

std::string size_text(std::uint64_t kib, bool bytes) {
  if (bytes) return std::to_string(kib * 1024);
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  double value = static_cast<double>(kib);
  std::size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, value < 10 ? "%.2f%s" : "%.1f%s", value, kUnits[unit]);
  return buf;
}

std::vector<Row> rows_of(const std::vector<Disk>& disks) {
  std::vector<Row> rows;
  for (const Disk& d : disks) {
    rows.push_back({&d, nullptr});
    for (const Share& s : d.shares) rows.push_back({&d, &s});
  }
  return rows;
}

}  // namespace quarn::cli
