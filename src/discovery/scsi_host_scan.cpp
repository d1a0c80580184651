// The first stage of discovery: one record per USB storage SCSI host, from
// the storage driver's per-host file or, for a host without one, from sysfs;
// and the count of those hosts.
#include "discovery/partition_sizes.h"
#include "discovery/disk_size.h"
#include "discovery/host_file.h"
#include "discovery/host_sysfs.h"
#include "discovery/scsi_lun.h"
#include "discovery/usb_storage_hosts.h"
#include "platform/dir.h"
#include "platform/files.h"
#include "text/device_text.h"
#include "text/field.h"
#include "text/scan_format.h"
#include "trace/trace.h"

namespace {

namespace dc = quarn::discovery;
using quarn::text::copy_into;
using quarn::text::field_text;

using dc::kFirstUsbHost;
using dc::kLastUsbHost;
constexpr std::size_t kHostPathLen = 64;

// What a per-host file tells, held apart from the record until the whole
// file was read: one that fails part way leaves none of its lines behind.
// A key the file lacks leaves its field of the record as it was.
struct HostValues {
  decltype(DeviceRecord::manufacturer) manufacturer;
  decltype(DeviceRecord::product) product;
  decltype(DeviceRecord::serial_num) serial_num;
  bool has_manufacturer = false;
  bool has_product = false;
  bool has_serial = false;

  void apply_to(DeviceRecord& record) const {
    if (has_manufacturer) copy_into(record.manufacturer, field_text(manufacturer));
    if (has_product) copy_into(record.product, field_text(product));
    if (has_serial) copy_into(record.serial_num, field_text(serial_num));
  }
};

void store_host_value(HostValues& values, const dc::HostFileLine& line) {
  const std::string_view value = quarn::text::slice(line.value, 0, dc::kHostValueLen - 1);
  switch (line.key) {
    case dc::HostKey::vendor:
      quarn::text::copy_name(values.manufacturer, value);
      values.has_manufacturer = true;
      break;
    case dc::HostKey::product:
      quarn::text::copy_name(values.product, value);
      values.has_product = true;
      break;
    case dc::HostKey::serial:
      quarn::text::copy_serial(values.serial_num, value);
      values.has_serial = true;
      break;
    case dc::HostKey::none:
      break;
  }
}

// Vendor, product and serial of one listed host; false when its file cannot
// be opened or read to its end, and the host then uses no record.
bool read_host_file(int host, DeviceRecord& record) {
  char path[kHostPathLen];
  if (!quarn::text::format_into(path, "/proc/scsi/usb-storage/%d", host)) return false;
  quarn::platform::TextFile file(path);
  if (!file.ok()) return false;
  HostValues values;
  char line[dc::kHostFileLineLen];
  while (file.lines().next_piece(line)) {
    store_host_value(values, dc::parse_host_line(quarn::text::trim_line_end(field_text(line))));
  }
  if (file.failed()) return false;
  values.apply_to(record);
  return true;
}

// The same three texts from the USB device of a host that sysfs names as USB
// storage; false for any other host, which then uses no record.
bool read_sysfs_host(int host, DeviceRecord& record) {
  if (!dc::sysfs_usb_storage_host(host)) return false;
  HostValues values;
  for (const dc::HostKey key : {dc::HostKey::vendor, dc::HostKey::product, dc::HostKey::serial}) {
    char line[dc::kHostFileLineLen];
    store_host_value(values, dc::sysfs_host_value(host, key, line));
  }
  values.apply_to(record);
  return true;
}

// A listed per-host file is read as it always was, even when sysfs would
// also describe the host.
bool read_host(const dc::UsbStorageHosts& hosts, int host, DeviceRecord& record) {
  if (hosts.listed(host)) return read_host_file(host, record);
  return hosts.in_host_class(host) && read_sysfs_host(host, record);
}

}  // namespace

extern "C" {

int LIB_Scan_Proc_SCSI_USB(void) {
  const quarn::discovery::SizeScope sizes;
  const dc::UsbStorageHosts hosts;
  int r = 0;
  for (int host = kFirstUsbHost; host <= kLastUsbHost && r < MAX_USB_DEVICES; ++host) {
    DeviceRecord& record = stor_info[r];
    if (!read_host(hosts, host, record)) continue;
    record.host_no = host;
    char name[QUARN_DEV_NAME_LEN];
    dc::scsi_lun_block_name(host, 0, name);
    dc::store_block_device(record, name);
    ++r;
  }
  return 0;
}

int LIB_Get_USB_Count(void) {
  int count = 0;
  quarn::platform::DirStream dir("/sys/class/scsi_host");
  for (std::string_view name = dir.next(); !name.empty(); name = dir.next()) {
    if (name == "." || name == ".." || name == "host0" || name == "host1" || name == "host2" ||
        name == "host3")
      continue;
    ++count;
  }
  QUARN_TRACE("USB storage count = %d\n", count);
  return count;
}

}  // extern "C"
