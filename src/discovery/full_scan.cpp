// The whole discovery that callers run, stage after stage.
#include "discovery/partition_sizes.h"
#include "platform/root.h"
#include "quarn.h"

extern "C" {

int LIB_USB_Storage_Info_Scan(void) {
  const quarn::discovery::SizeScope sizes;
  const quarn::platform::RootScope root;
  LIB_Scan_Proc_SCSI_USB();
  LIB_Scan_Proc_USB_Storage_Info();
  LIB_Scan_Sys_USB_Storage_Info(1);
  return LIB_Scan_Sys_USB_Storage_Info(2);
}

}  // extern "C"
