// The USB identity of a storage device as the list gives it, written into a
// record, and its trace.
#pragma once

#include "discovery/usb_list.h"
#include "quarn.h"

namespace quarn::discovery {

// bus_num, usb_port, dev_num, vendor_id, product_id, fw_ver, is_connected,
// usb_version and usb_speed.
void write_usb_fields(DeviceRecord& record, const UsbDeviceFacts& facts);

// The fourteen trace lines of a storage device: the device name and sizes
// are those of its record, the texts the list's. Without a record (the
// manufacturing scan knows neither yet) they read empty and 0.
void trace_usb_storage(const UsbDeviceFacts& facts, const DeviceRecord* record);

}  // namespace quarn::discovery
