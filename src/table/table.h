// Internal helpers over the exported device table.
#pragma once

#include "quarn.h"

namespace quarn {

inline bool valid_index(int i) { return i >= 0 && i < MAX_USB_DEVICES; }

inline bool has_disk(const DeviceRecord& r) { return r.map_dev[0] != '\0'; }

}  // namespace quarn
