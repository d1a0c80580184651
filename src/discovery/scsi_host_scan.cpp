// The first stage of discovery: one record per USB storage SCSI host, from
// the storage driver's per-host files; and the count of those hosts.
#include "discovery/disk_size.h"
#include "discovery/host_file.h"
#include "discovery/scsi_lun.h"
#include "discovery/usb_storage_hosts.h"
#include "platform/dir.h"
#include "platform/files.h"
#include "text/field.h"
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
  char value[dc::kHostValueLen];
  copy_into(value, line.value);
  switch (line.key) {
    case dc::HostKey::vendor:
      LIB_Convert_Char(value);
      copy_into(values.manufacturer, field_text(value));
      values.has_manufacturer = true;
      break;
    case dc::HostKey::product:
      LIB_Convert_Char(value);
      copy_into(values.product, field_text(value));
      values.has_product = true;
      break;
    case dc::HostKey::serial:
      Convert_Serail_Number(value);
      copy_into(values.serial_num, field_text(value));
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
    Clean_End_Character(line);
    store_host_value(values, dc::parse_host_line(field_text(line)));
  }
  if (file.failed()) return false;
  values.apply_to(record);
  return true;
}

}  // namespace

extern "C" {

int LIB_Scan_Proc_SCSI_USB(void) {
  const dc::UsbStorageHosts hosts;
  int r = 0;
  for (int host = kFirstUsbHost; host <= kLastUsbHost && r < MAX_USB_DEVICES; ++host) {
    DeviceRecord& record = stor_info[r];
    if (!hosts.listed(host) || !read_host_file(host, record)) continue;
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
