// The exported device table and its lookups.
#include <cstring>

#include "quarn.h"
#include "table/table.h"
#include "text/field.h"

using quarn::text::copy_into;
using quarn::text::field_text;

namespace quarn {

void set_usb_identity(DeviceRecord& record, const UsbIdentity& identity) {
  record.bus_num = identity.bus_num;
  record.usb_port = identity.usb_port;
  record.dev_num = identity.dev_num;
  record.vendor_id = identity.vendor_id;
  record.product_id = identity.product_id;
  copy_into(record.fw_ver, identity.fw_ver);
  copy_into(record.is_connected, identity.is_connected);
  copy_into(record.usb_version, identity.usb_version);
  copy_into(record.usb_speed, identity.usb_speed);
}

UsbIdentity usb_identity_of(const DeviceRecord& record) {
  return {record.bus_num,
          record.usb_port,
          record.dev_num,
          record.vendor_id,
          record.product_id,
          field_text(record.fw_ver),
          field_text(record.is_connected),
          field_text(record.usb_version),
          field_text(record.usb_speed)};
}

}  // namespace quarn

extern "C" {

QUARN_API DeviceRecord stor_info[MAX_USB_DEVICES] = {};
QUARN_API DeviceRecord special_stor_info = {};

int Get_USB_Index(int bus_num, int dev_num) {
  for (int i = 0; i < MAX_USB_DEVICES; ++i) {
    if (stor_info[i].bus_num == bus_num && stor_info[i].dev_num == dev_num) return i;
  }
  return -1;
}

int LIB_Get_USB_Index(const char* dev) {
  if (!dev) return -1;
  const std::string_view name(dev);
  for (int i = 0; i < MAX_USB_DEVICES; ++i) {
    if (field_text(stor_info[i].map_dev) == name) return i;
  }
  return -1;
}

int LIB_Get_USB_Port(const char* dev) {
  const int i = LIB_Get_USB_Index(dev);
  return i < 0 ? -1 : stor_info[i].usb_port;
}

void Copy_USB_Info(int dst, int src) {
  if (!quarn::valid_index(dst) || !quarn::valid_index(src) || dst == src) return;
  DeviceRecord& to = stor_info[dst];
  const DeviceRecord& from = stor_info[src];
  // String copies only: bytes behind each new terminator stay as they were.
  copy_into(to.map_dev, field_text(from.map_dev));
  copy_into(to.manufacturer, field_text(from.manufacturer));
  copy_into(to.product, field_text(from.product));
  copy_into(to.serial_num, field_text(from.serial_num));
  copy_into(to.lock_state, field_text(from.lock_state));
  copy_into(to.passwd, field_text(from.passwd));
  copy_into(to.password_hint, field_text(from.password_hint));
  copy_into(to.str_size, field_text(from.str_size));
  copy_into(to.share_base, field_text(from.share_base));
  quarn::set_usb_identity(to, quarn::usb_identity_of(from));
  to.support_pwm = from.support_pwm;
}

}  // extern "C"
