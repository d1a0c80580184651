// Size lookup in /proc/partitions.
#include "discovery/disk_size.h"

#include <cstdint>
#include <optional>

#include "discovery/partition_list.h"
#include "text/field.h"
#include "trace/trace.h"

namespace quarn::discovery {

void store_block_device(DeviceRecord& record, const char* name) {
  text::copy_into(record.map_dev, text::c_text(name));
  uint64_t size = 0;
  LIB_Get_USB_Disk_Size(name, &size);
  record.total_size = size;
  char size_text[QUARN_SIZE_TEXT_LEN] = "";
  Convert_Units(size, size_text);
  text::copy_into(record.str_size, text::field_text(size_text));
}

}  // namespace quarn::discovery

extern "C" {

// Every row is read: a name listed twice takes its last size. The result is 0
// once the list was read, -1 when it could not be opened or read to its end.
int LIB_Get_USB_Disk_Size(const char* dev, uint64_t* size_out) {
  quarn::discovery::PartitionList list;
  if (!list.ok()) return -1;
  const std::string_view want = quarn::text::c_text(dev);
  quarn::discovery::PartitionWords words;
  std::optional<int64_t> size;
  while (list.next(words)) {
    if (!dev || quarn::text::field_text(words.name) != want) continue;
    size = quarn::discovery::parse_block_count(words.blocks);
    QUARN_TRACE("size=%lld\n", static_cast<long long>(*size));
  }
  if (list.failed()) return -1;
  if (size && size_out) *size_out = static_cast<uint64_t>(*size);
  return 0;
}

}  // extern "C"
