// Internal helpers over the exported device table.
#pragma once

#include "quarn.h"

namespace quarn {

inline bool valid_index(int i) { return i >= 0 && i < MAX_USB_DEVICES; }

inline bool has_disk(const DeviceRecord& r) { return r.map_dev[0] != '\0'; }

// The USB identity of a record (bus, port and device numbers, ids, firmware,
// connection, USB version and speed) copied into another; texts as string
// copies, so the bytes behind each new terminator stay as they were.
void copy_usb_identity(DeviceRecord& to, const DeviceRecord& from);

}  // namespace quarn
