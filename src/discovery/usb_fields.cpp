#include "discovery/usb_fields.h"

#include "text/field.h"
#include "trace/trace.h"

namespace quarn::discovery {

void write_usb_fields(DeviceRecord& record, const UsbDeviceFacts& facts) {
  record.bus_num = facts.bus;
  record.usb_port = facts.port;
  record.dev_num = facts.dev;
  record.vendor_id = facts.vendor_id;
  record.product_id = facts.product_id;
  text::copy_into(record.fw_ver, text::field_text(facts.release));
  text::copy_into(record.is_connected, "true");
  text::copy_into(record.usb_version, text::field_text(facts.version));
  text::format_into(record.usb_speed, "%d", facts.speed);
}

void trace_usb_storage(const UsbDeviceFacts& facts, const DeviceRecord* record) {
  // Terminated copies: the table is caller-visible memory.
  char dev[QUARN_DEV_NAME_LEN] = "";
  char str_size[QUARN_SIZE_TEXT_LEN] = "";
  uint64_t total_size = 0;
  if (record) {
    text::copy_into(dev, text::field_text(record->map_dev));
    text::copy_into(str_size, text::field_text(record->str_size));
    total_size = record->total_size;
  }
  QUARN_TRACE("--> usb storage\n");
  QUARN_TRACE("dev=%s\n", dev);
  QUARN_TRACE("Bus=%d,Port=%d,Dev=%d\n", facts.bus, facts.port, facts.dev);
  QUARN_TRACE("vid=%lx , pid=%lx\n", static_cast<unsigned long>(facts.vendor_id),
              static_cast<unsigned long>(facts.product_id));
  QUARN_TRACE("manufacturer=%s\n", facts.manufacturer);
  QUARN_TRACE("product=%s\n", facts.product);
  QUARN_TRACE("fw_ver=%s\n", facts.release);
  QUARN_TRACE("serial_num=%s\n", facts.serial);
  QUARN_TRACE("usb_version=%s\n", facts.version);
  QUARN_TRACE("usb_speed=%d\n", facts.speed);
  QUARN_TRACE("bus_num=%d\n", facts.bus);
  QUARN_TRACE("dev_num=%d\n", facts.dev);
  QUARN_TRACE("total_size=%lld\n", static_cast<long long>(total_size));
  QUARN_TRACE("str_size=%s\n", str_size);
}

}  // namespace quarn::discovery
