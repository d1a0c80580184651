// Internal helpers over the exported device table.
#pragma once

#include <cstdint>
#include <string_view>

#include "quarn.h"

namespace quarn {

inline bool valid_index(int i) { return i >= 0 && i < MAX_USB_DEVICES; }

inline bool has_disk(const DeviceRecord& r) { return r.map_dev[0] != '\0'; }

// What the USB device list says of a disk: where it sits on the bus, its ids,
// firmware, connection, USB version and speed.
struct UsbIdentity {
  int32_t bus_num = 0;
  int32_t usb_port = 0;
  int32_t dev_num = 0;
  uint32_t vendor_id = 0;
  uint32_t product_id = 0;
  std::string_view fw_ver;
  std::string_view is_connected;
  std::string_view usb_version;
  std::string_view usb_speed;
};

// The one writer of a record's USB identity; texts as string copies, so the
// bytes behind each new terminator stay as they were.
void set_usb_identity(DeviceRecord& record, const UsbIdentity& identity);

// The identity a record holds, viewing its texts.
UsbIdentity usb_identity_of(const DeviceRecord& record);

}  // namespace quarn
