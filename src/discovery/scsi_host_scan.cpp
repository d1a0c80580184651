// The first stage of discovery: one record per USB storage SCSI host, from
// the storage driver's per-host file or, for a host without one, from sysfs;
// and the count of those hosts.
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

void store_host_value(DeviceRecord& record, const dc::HostFileLine& line) {
  const std::string_view value = quarn::text::slice(line.value, 0, dc::kHostValueLen - 1);
  switch (line.key) {
    case dc::HostKey::vendor:
      quarn::text::copy_name(record.manufacturer, value);
      break;
    case dc::HostKey::product:
      quarn::text::copy_name(record.product, value);
      break;
    case dc::HostKey::serial:
      quarn::text::copy_serial(record.serial_num, value);
      break;
    case dc::HostKey::none:
      break;
  }
}

// Vendor, product and serial of one listed host; false when its file cannot
// be read, and the host then uses no record.
bool read_host_file(int host, DeviceRecord& record) {
  char path[kHostPathLen];
  if (!quarn::text::format_into(path, "/proc/scsi/usb-storage/%d", host)) return false;
  quarn::platform::TextFile file(path);
  if (!file.ok()) return false;
  char line[dc::kHostFileLineLen];
  while (file.lines().next_piece(line)) {
    store_host_value(record, dc::parse_host_line(quarn::text::trim_line_end(field_text(line))));
  }
  return true;
}

// The same three texts from the USB device of a host that sysfs names as USB
// storage; false for any other host, which then uses no record.
bool read_sysfs_host(int host, DeviceRecord& record) {
  if (!dc::sysfs_usb_storage_host(host)) return false;
  for (const dc::HostKey key : {dc::HostKey::vendor, dc::HostKey::product, dc::HostKey::serial}) {
    char line[dc::kHostFileLineLen];
    store_host_value(record, dc::sysfs_host_value(host, key, line));
  }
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
