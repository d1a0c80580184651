// The device table as the commands show it. A Disk carries every field a
// person or a script needs, and deliberately has no place for the remembered
// password: nothing built from it can print one.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "quarn.h"

namespace quarn::cli {

// A fixed field's text: up to its first NUL and never past its width, since
// a record copied from elsewhere need not be terminated.
template <std::size_t N>
std::string field_text(const char (&field)[N]) {
  return std::string(field, ::strnlen(field, N));
}

struct Share {
  int entry = 0;  // index in the record's partition entries
  std::string part_dev;
  std::string share_name;
  std::string base_path;
  std::string mounted_date;
  std::string label;
  std::string fs_type;
  std::uint64_t size_kib = 0;
};

struct Disk {
  int index = 0;
  std::string map_dev;
  std::string size_text;
  std::uint64_t total_size_kib = 0;
  std::string manufacturer;
  std::string product;
  std::string serial;
  std::string revision;
  std::string usb_version;
  std::string usb_speed;
  std::string lock_state;
  std::string password_hint;
  std::string share_base;
  bool connected = false;
  int bus = 0;
  int dev = 0;
  int port = 0;
  std::uint32_t vendor_id = 0;
  std::uint32_t product_id = 0;
  bool sleep_timer = false;
  bool second_disk = false;
  int web_no_display = 0;
  int host_no = 0;
  std::string usb_path;       // sysfs's name of the USB device ("1-1.3"), "" when not found
  std::vector<Share> shares;  // present entries (size > 1), in entry order
};

// The records that some stage wrote to, in index order.
std::vector<Disk> disks_of(std::span<const DeviceRecord> table);

}  // namespace quarn::cli
