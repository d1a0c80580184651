// Size lookup in /proc/partitions.
#include "discovery/disk_size.h"

#include <cstdint>
#include <optional>

#include "discovery/partition_sizes.h"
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
  // No name is no row's name, but the list is still read.
  const auto found = quarn::discovery::look_up_size(dev ? std::string_view(dev) : std::string_view("\0", 1));
  if (!found.read) return -1;
  if (found.size && size_out) *size_out = static_cast<uint64_t>(*found.size);
  return 0;
}

}  // extern "C"
