/*
 * Copies the library's fixed-width device records into Disk and Share values that own their
 * strings. disks_of drops unused slots and has disk_of convert each remaining one, which in turn
 * adds a Share for each partition entry that is present.
 */
#include "records.h"

#include "json.h"

namespace quarn::cli {
namespace {

// An all-zero record is a slot no stage has used; anything else is shown,
// a record without a block device included (it tells why a disk is missing).
bool in_use(const DeviceRecord& r) {
  // Testing the first byte is enough for text, since field_text ends at the first NUL.
  return r.map_dev[0] != '\0' || r.manufacturer[0] != '\0' || r.product[0] != '\0' ||
         r.serial_num[0] != '\0' || r.bus_num != 0 || r.vendor_id != 0 || r.host_no != 0;
}

// `entry` keeps the position in the record because absent entries are left out: with entries 0 and
// 2 present, shares[1].entry is 2.
Share share_of(const PartitionRecord& p, int entry) {
  Share s;
  s.entry = entry;
  s.part_dev = field_text(p.part_dev);
  s.share_name = field_text(p.share_name);
  s.base_path = field_text(p.base_path);
  s.mounted_date = field_text(p.mounted_date);
  s.label = field_text(p.label);
  s.fs_type = field_text(p.fs_type);
  s.size_kib = p.size;
  return s;
}

// usb_path is not filled here and stays empty.
Disk disk_of(const DeviceRecord& r, int index) {
  Disk d;
  d.index = index;
  d.map_dev = field_text(r.map_dev);
  d.size_text = field_text(r.str_size);
  d.total_size_kib = r.total_size;
  d.manufacturer = field_text(r.manufacturer);
  d.product = field_text(r.product);
  d.serial = field_text(r.serial_num);
  d.revision = field_text(r.fw_ver);
  d.usb_version = field_text(r.usb_version);
  d.usb_speed = field_text(r.usb_speed);
  d.lock_state = field_text(r.lock_state);
  d.password_hint = latin1_to_utf8(field_text(r.password_hint));
  d.share_base = field_text(r.share_base);
  d.connected = field_text(r.is_connected) == "true";
  d.bus = r.bus_num;
  d.dev = r.dev_num;
  d.port = r.usb_port;
  d.vendor_id = r.vendor_id;
  d.product_id = r.product_id;
  // Just the value 1 means yes here and for second_disk; any other number reads as no.
  d.sleep_timer = r.support_pwm == 1;
  d.second_disk = r.second_disk == 1;
  d.web_no_display = r.web_no_display;
  d.host_no = r.host_no;
  for (int k = 0; k < MAX_PARTITIONS; ++k) {
    if (r.partitions[k].size > 1) d.shares.push_back(share_of(r.partitions[k], k));
  }
  return d;
}

}  // namespace

std::vector<Disk> disks_of(std::span<const DeviceRecord> table) {
  std::vector<Disk> disks;
  // The slot number goes along as the disk's index, so with slots 0 and 2 in use, disks[1].index
  // is 2.
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (in_use(table[i])) disks.push_back(disk_of(table[i], static_cast<int>(i)));
  }
  return disks;
}

}  // namespace quarn::cli
