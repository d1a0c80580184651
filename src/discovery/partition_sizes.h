// Disk sizes from one read of the kernel's partition list for a whole
// discovery call. Each disk found used to read the list again (twice per
// disk with the partition scan), so a pass read it 28 times at 14 disks and
// the work grew with disks x rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/call_scope.h"

namespace quarn::discovery {

// While a SizeScope lives, size lookups come from one read of the list,
// made at the first lookup (a full discovery opens one around the stages,
// which open their own). Outside any scope a lookup reads the list itself.
struct SizeMemory {
  static int depth;
  static void begin();
  static void end() { begin(); }
};
using SizeScope = platform::CallScope<SizeMemory>;

// What LIB_Get_USB_Disk_Size answers for name, with the same trace lines:
// nullopt when the list could not be read (-1); else the size of the last
// row of that name, or none when no row has it. A name the kept read lacks
// is looked up in a fresh read.
struct SizeLookup {
  bool read;
  std::optional<int64_t> size;
};
SizeLookup look_up_size(std::string_view name);

}  // namespace quarn::discovery
