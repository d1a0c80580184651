// Partitions, shares and volume facts of every discovered disk.
#include <cstdint>
#include <span>
#include <string_view>

#include "discovery/partition_list.h"
#include "quarn.h"
#include "storage/blkid_line.h"
#include "storage/share_list.h"
#include "storage/volume_probe.h"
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
  quarn::storage::probe_label(name, entry.label);
  quarn::storage::probe_fs_type(name, entry.fs_type);
}

// Rows of one disk that wait for their share lines. The list is read once for
// a whole batch rather than afresh for every row: a row's lookup answers the
// same either way, and the scan then reads the list once per disk instead of
// once per row, which made it quadratic in the partitions of the appliance.
class PendingRows {
 public:
  static constexpr std::size_t kCapacity = 32;

  bool full() const { return count_ == kCapacity; }

  void add(int ordinal, const PartitionWords& words) {
    ordinal_[count_] = ordinal;
    words_[count_] = words;
    ++count_;
  }

  // Fills the entries of the shared rows, in the order the rows came.
  void fill(DeviceRecord& disk) {
    std::string_view names[kCapacity];
    for (std::size_t i = 0; i < count_; ++i) names[i] = field_text(words_[i].name);
    ShareEntry shares[kCapacity];
    bool found[kCapacity];
    quarn::storage::find_shares(std::span(names, count_), std::span(shares, count_), std::span(found, count_));
    for (std::size_t i = 0; i < count_; ++i) {
      if (found[i]) fill_entry(disk, disk.partitions[ordinal_[i]], words_[i], shares[i]);
    }
    count_ = 0;
  }

 private:
  int ordinal_[kCapacity];
  PartitionWords words_[kCapacity];
  std::size_t count_ = 0;
};

// Entry k belongs to the k-th row naming the disk, its own row first, shared
// or not, so the numbering follows the kernel's list and not the share list.
void scan_disk(DeviceRecord& disk) {
  const std::string_view disk_name = field_text(disk.map_dev);
  quarn::discovery::PartitionList list;
  if (!list.ok()) return;
  PartitionWords words;
  PendingRows rows;
  int k = 0;
  while (k < MAX_PARTITIONS && list.next(words)) {
    const std::string_view name = field_text(words.name);
    if (name.find(disk_name) == std::string_view::npos) continue;
    rows.add(k++, words);
    if (rows.full()) rows.fill(disk);
  }
  if (!list.failed()) rows.fill(disk);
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
