// Partitions, shares and volume facts of every discovered disk.
#include <cstdint>
#include <string_view>

#include "discovery/partition_list.h"
#include "platform/root.h"
#include "quarn.h"
#include "storage/share_list.h"
#include "table/table.h"
#include "text/field.h"
#include "trace/trace.h"

namespace {

using quarn::discovery::PartitionWords;
using quarn::storage::ShareEntry;
using quarn::text::copy_into;
using quarn::text::field_text;
using quarn::text::format_into;

void fill_entry(DeviceRecord& disk, PartitionRecord& entry, const PartitionWords& words,
                const ShareEntry& share) {
  const std::string_view name = field_text(words.name);
  const std::string_view share_name = field_text(share.share_name);
  // The first shared line of the disk names its base; later ones never change it.
  if (disk.share_base[0] == '\0') {
    if (const auto base = quarn::storage::share_base_of(share_name, name)) copy_into(disk.share_base, *base);
  }
  const int64_t size = quarn::discovery::parse_block_count(field_text(words.blocks));
  QUARN_TRACE("partition_size=%lld\n", static_cast<long long>(size));
  entry.size = static_cast<uint64_t>(size);
  copy_into(entry.part_dev, name);
  copy_into(entry.share_name, share_name);
  format_into(entry.base_path, "/mnt/USB/%s", share.mount_name);
  Get_Mount_Date(entry.base_path, entry.mounted_date);
  LIB_Get_USB_LABEL(words.name, entry.label);
  char device[quarn::platform::kPathMax];
  if (format_into(device, "/dev/%s", words.name)) Get_Filesystem_Type(device, entry.fs_type);
}

// Entry k belongs to the k-th row naming the disk, its own row first, shared
// or not, so the numbering follows the kernel's list and not the share list.
void scan_disk(DeviceRecord& disk) {
  const std::string_view disk_name = field_text(disk.map_dev);
  quarn::discovery::PartitionList list;
  if (!list.ok()) return;
  PartitionWords words;
  int k = 0;
  while (k < MAX_PARTITIONS && list.next(words)) {
    const std::string_view name = field_text(words.name);
    if (name.find(disk_name) == std::string_view::npos) continue;
    ShareEntry share;
    if (quarn::storage::find_share(name, share)) fill_entry(disk, disk.partitions[k], words, share);
    ++k;
  }
}

}  // namespace

extern "C" {

void LIB_Scan_USB_Partition_Info(void) {
  QUARN_TRACE("=====> LIB_Scan_USB_Partition_Info\n");
  for (DeviceRecord& disk : stor_info) {
    if (quarn::has_disk(disk)) scan_disk(disk);
  }
}

}  // extern "C"
