// The maker's two-disk enclosure: one USB device and one SCSI host with a
// disk at each of logical units 0 and 1. The host scan sees only unit 0, so
// the second disk gets its record here, as a copy of the first's.
#include "discovery/partition_sizes.h"
#include "discovery/disk_size.h"
#include "discovery/scsi_lun.h"
#include "table/table.h"
#include "text/field.h"
#include "trace/trace.h"

namespace {

constexpr int kSecondDiskLun = 1;

bool is_free(const DeviceRecord& r) {
  return r.map_dev[0] == '\0' && r.manufacturer[0] == '\0' && r.product[0] == '\0' && r.vendor_id == 0 &&
         r.product_id == 0;
}

bool already_listed(const char* name) {
  const std::string_view wanted(name);
  for (const DeviceRecord& r : stor_info)
    if (quarn::text::field_text(r.map_dev) == wanted) return true;
  return false;
}

int first_free_record() {
  for (int i = 0; i < MAX_USB_DEVICES; ++i)
    if (is_free(stor_info[i])) return i;
  return -1;
}

}  // namespace

extern "C" {

int Add_Corvana_Disk_Info(int index) {
  const quarn::discovery::SizeScope sizes;
  if (!quarn::valid_index(index)) return 0;
  // An enclosure that reached its record without a host of its own (the
  // single unmatched device) has host_no 0: unit 1 of the appliance's own
  // host 0 is an internal disk, not the enclosure's second one.
  if (stor_info[index].host_no < quarn::discovery::kFirstUsbHost) return 0;
  char name[QUARN_DEV_NAME_LEN];
  quarn::discovery::scsi_lun_block_name(stor_info[index].host_no, kSecondDiskLun, name);
  if (name[0] == '\0') return 0;
  if (already_listed(name)) {
    QUARN_TRACE("Don't addd,becasue repeat,%s\n", name);
    return 0;
  }
  const int j = first_free_record();
  if (j < 0) return 0;
  QUARN_TRACE("Tarsk Corvana other disk:%s\n", name);
  Copy_USB_Info(j, index);
  quarn::discovery::store_block_device(stor_info[j], name);
  stor_info[j].second_disk = 1;
  return 0;
}

}  // extern "C"
