#include "discovery/usb_fields.h"

#include "table/table.h"
#include "text/field.h"
#include "trace/trace.h"

namespace quarn::discovery {

void write_usb_fields(DeviceRecord& record, const UsbDeviceFacts& facts) {
  char speed[12];  // any int32_t in decimal
  text::format_into(speed, "%d", facts.speed);
  set_usb_identity(record, {facts.bus, facts.port, facts.dev, facts.vendor_id, facts.product_id,
                            text::field_text(facts.release), "true", text::field_text(facts.version),
                            text::field_text(speed)});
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
