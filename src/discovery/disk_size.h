// A disk's size from the kernel's partition list, and the three record fields
// that name a disk.
#pragma once

#include "quarn.h"

namespace quarn::discovery {

// map_dev, total_size (0 when the partition list does not hold the name) and
// str_size (empty below 1024 KiB), written together so that a record never
// keeps another disk's size.
void store_block_device(DeviceRecord& record, const char* name);

}  // namespace quarn::discovery
