// Manufacturing mode: the records come from the USB device list alone, one
// per active storage interface in list order, and the test receives a copy of
// the whole table.
#include "discovery/partition_sizes.h"
#include <cstring>

#include "discovery/usb_fields.h"
#include "discovery/usb_list.h"
#include "text/device_text.h"
#include "text/field.h"
#include "trace/trace.h"

namespace {

namespace dc = quarn::discovery;
using quarn::text::copy_into;
using quarn::text::field_text;

void create_record(DeviceRecord& record, const dc::UsbDeviceFacts& facts) {
  dc::write_usb_fields(record, facts);
  copy_into(record.manufacturer, field_text(facts.manufacturer));
  copy_into(record.product, field_text(facts.product));
  copy_into(record.serial_num, field_text(facts.serial));
  dc::trace_usb_storage(facts, nullptr);
}

}  // namespace

extern "C" {

// 0 once the list was read, -1 when it could not be opened or read to its end.
int Mfg_Scan_Proc_USB_Storage_Info(void) {
  QUARN_TRACE("=====> Mfg_Scan_Proc_USB_Storage_Info\n");
  dc::UsbListFile list;
  dc::UsbListParser parser;
  int next = 0;
  while (const auto piece = list.next_piece()) {
    const dc::UsbListEvents events = parser.feed(*piece);
    if (events.serial_decoded) quarn::text::trace_decoded_serial(field_text(parser.facts().serial));
    if (!events.storage_interface) continue;
    // A fifteenth storage interface has no record to go to.
    if (next < MAX_USB_DEVICES) create_record(stor_info[next++], parser.facts());
    parser.clear_storage_mark();
  }
  return list.ok() && !list.failed() ? 0 : -1;
}

void* LIB_Mfg_USB_Scan(void* dst) {
  const quarn::discovery::SizeScope sizes;
  Mfg_Scan_Proc_USB_Storage_Info();
  LIB_Scan_Sys_USB_Storage_Info(1);
  LIB_Scan_Sys_USB_Storage_Info(2);
  if (dst) std::memcpy(dst, stor_info, sizeof stor_info);
  return dst;
}

}  // extern "C"
