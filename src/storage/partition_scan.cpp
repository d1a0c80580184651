// Partitions, shares and volume facts of every discovered disk.
//
// One call reads the partition list once, the share list once and starts
// blkid once for every shared partition; the records and the trace come out
// as if each disk had been scanned on its own, row by row: the partition
// list read for each disk, each row looked up in the share list and probed
// by the two single blkid calls. That made a pass's work grow with the square
// of the partitions, and its tool starts two per partition.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/program_path.h"
#include "platform/root.h"
#include "discovery/partition_list.h"
#include "quarn.h"
#include "storage/blkid_line.h"
#include "storage/share_list.h"
#include "storage/volume_batch.h"
#include "storage/volume_probe.h"
#include "table/table.h"
#include "text/field.h"
#include "text/name_hash.h"
#include "trace/trace.h"

namespace {

namespace st = quarn::storage;
using quarn::discovery::PartitionWords;
using quarn::text::copy_into;
using quarn::text::field_text;

constexpr std::string_view kMountRoot = "/mnt/USB/";
static_assert(kMountRoot.size() + st::kSharePieceLen <= QUARN_BASE_PATH_LEN);

// A row of the partition list that names a disk: entry k of disk d belongs
// to the k-th row naming it, its own row first, shared or not, so the
// numbering follows the kernel's list and not the share list.
struct Row {
  char name[sizeof PartitionWords::name];
  int64_t size;
  bool shared;
  // The words of its share line, kept until the list is known to be whole.
  char share_name[st::kSharePieceLen];
  char mount_name[st::kSharePieceLen];
  // The texts' lengths, as each row's are asked for several times.
  uint8_t name_len;
  uint8_t share_len;
  uint8_t mount_len;

  std::string_view name_text() const { return {name, name_len}; }
  std::string_view share_text() const { return {share_name, share_len}; }
  std::string_view mount_text() const { return {mount_name, mount_len}; }
};

// One call's rows, in the table's shape. Static: far beyond a stack budget,
// and the library runs one thread per process.
struct PassRows {
  Row rows[MAX_USB_DEVICES][MAX_PARTITIONS];
  int count[MAX_USB_DEVICES];
  std::string_view names[st::kMaxShareNames];
  uint16_t name_disk[st::kMaxShareNames];
  uint8_t name_entry[st::kMaxShareNames];
};
PassRows pass;
st::VolumeBatch volumes;

// Which disks a row names: a disk's rows are those whose name holds the
// disk's name anywhere (sdb, sdb1, ...). Every row is tested against every
// disk, so the disks are indexed by the last character of their names: a
// name can only hold a disk's name where one of its characters is that
// disk's last, and there the rest is compared.
struct DiskNames {
  uint8_t first_ending[256];           // first disk whose name ends in the byte, + 1
  uint8_t next_ending[MAX_USB_DEVICES];  // next disk ending in the same byte, + 1
  std::string_view name[MAX_USB_DEVICES];
  uint32_t seen[MAX_USB_DEVICES];       // the last row found to name the disk, + 1
};
static_assert(MAX_USB_DEVICES < 255);

void index_disks(DiskNames& disks) {
  for (auto& f : disks.first_ending) f = 0;
  for (int d = MAX_USB_DEVICES - 1; d >= 0; --d) {
    disks.seen[d] = 0;
    if (!quarn::has_disk(stor_info[d])) continue;
    disks.name[d] = field_text(stor_info[d].map_dev);
    uint8_t& first = disks.first_ending[static_cast<unsigned char>(disks.name[d].back())];
    disks.next_ending[d] = first;
    first = static_cast<uint8_t>(d + 1);
  }
}

void add_row(int d, std::string_view name, int64_t size) {
  Row& row = pass.rows[d][pass.count[d]++];
  row.name_len = static_cast<uint8_t>(copy_into(row.name, name));
  row.size = size;
  row.shared = false;
}

// Adds the row to each disk it names that has room left.
void add_to_disks(DiskNames& disks, uint32_t row_no, std::string_view name, std::string_view blocks) {
  bool sized = false;
  int64_t size = 0;
  for (std::size_t end = 1; end <= name.size(); ++end) {
    for (int e = disks.first_ending[static_cast<unsigned char>(name[end - 1])]; e != 0; e = disks.next_ending[e - 1]) {
      const int d = e - 1;
      const std::string_view disk = disks.name[d];
      if (disks.seen[d] == row_no || disk.size() > end || pass.count[d] == MAX_PARTITIONS) continue;
      if (!quarn::text::same_name(std::string_view(name.data() + end - disk.size(), disk.size()), disk)) continue;
      disks.seen[d] = row_no;
      if (!sized) size = quarn::discovery::parse_block_count(blocks);
      sized = true;
      add_row(d, name, size);
    }
  }
}

void read_rows() {
  for (int& c : pass.count) c = 0;
  quarn::discovery::PartitionList list;
  if (!list.ok()) return;
  DiskNames disks;
  index_disks(disks);
  quarn::discovery::PartitionRow row;
  uint32_t row_no = 0;
  while (list.next(row)) add_to_disks(disks, ++row_no, row.name, row.blocks);
  // A read that failed part way leaves rows that may stop anywhere: the list
  // counts as unreadable.
  if (list.failed()) {
    for (int& c : pass.count) c = 0;
  }
}

void on_share(void*, std::size_t i, const st::ShareLine& share) {
  Row& row = pass.rows[pass.name_disk[i]][pass.name_entry[i]];
  row.shared = true;
  row.share_len = static_cast<uint8_t>(copy_into(row.share_name, share.share_name));
  row.mount_len = static_cast<uint8_t>(copy_into(row.mount_name, share.mount_name));
}

void look_up_shares() {
  std::size_t n = 0;
  for (int d = 0; d < MAX_USB_DEVICES; ++d) {
    for (int k = 0; k < pass.count[d]; ++k) {
      pass.names[n] = pass.rows[d][k].name_text();
      pass.name_disk[n] = static_cast<uint16_t>(d);
      pass.name_entry[n] = static_cast<uint8_t>(k);
      ++n;
    }
  }
  if (st::find_shares(std::span(pass.names, n), on_share, nullptr)) return;
  for (int d = 0; d < MAX_USB_DEVICES; ++d) {
    for (int k = 0; k < pass.count[d]; ++k) pass.rows[d][k].shared = false;
  }
}

void fill_entry(DeviceRecord& disk, PartitionRecord& entry, const Row& row, bool alone) {
  const std::string_view name = row.name_text();
  const std::string_view share_name = row.share_text();
  // The first shared row of the disk names its base; later ones never change it.
  if (disk.share_base[0] == '\0') {
    if (const auto base = st::share_base_of(share_name, name)) copy_into(disk.share_base, *base);
  }
  QUARN_TRACE("partition_size=%lld\n", static_cast<long long>(row.size));
  entry.size = static_cast<uint64_t>(row.size);
  copy_into(entry.part_dev, name);
  copy_into(entry.share_name, share_name);
  // "/mnt/USB/%s" with no formatting: the mount name always fits behind it.
  const std::size_t root_len = copy_into(entry.base_path, kMountRoot);
  copy_into(std::span(entry.base_path).subspan(root_len), row.mount_text());
  Get_Mount_Date(entry.base_path, entry.mounted_date);
  if (alone) {
    st::probe_label(name, entry.label);
    st::probe_fs_type(name, entry.fs_type);
    return;
  }
  st::trace_label(entry.label);
  st::trace_fs_type(name, entry.fs_type);
}

}  // namespace

extern "C" {

void LIB_Scan_USB_Partition_Info(void) {
  const quarn::platform::ProgramScope tools;
  const quarn::platform::RootScope root;
  QUARN_TRACE("=====> LIB_Scan_USB_Partition_Info\n");
  read_rows();
  look_up_shares();
  volumes.clear();
  for (int d = 0; d < MAX_USB_DEVICES; ++d) {
    for (int k = 0; k < pass.count[d]; ++k) {
      PartitionRecord& entry = stor_info[d].partitions[k];
      if (pass.rows[d][k].shared) volumes.add(pass.rows[d][k].name_text(), entry.label, entry.fs_type);
    }
  }
  volumes.run();
  std::size_t v = 0;
  for (int d = 0; d < MAX_USB_DEVICES; ++d) {
    for (int k = 0; k < pass.count[d]; ++k) {
      if (pass.rows[d][k].shared) fill_entry(stor_info[d], stor_info[d].partitions[k], pass.rows[d][k], volumes.alone(v++));
    }
  }
}

}  // extern "C"
