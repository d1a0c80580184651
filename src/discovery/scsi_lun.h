// The block device that the SCSI layer names under one logical unit of a USB
// storage host (target 0, channel 0).
#pragma once

#include "quarn.h"

namespace quarn::discovery {

// SCSI hosts 0 to 3 are the appliance's own disks, never USB storage.
inline constexpr int kFirstUsbHost = 4;

// The first name in /sys/class/scsi_host/host<h>/device/target<h>:0:0/<h>:0:0:<lun>/block,
// its end cleaned; empty when there is none or it does not fit map_dev whole.
void scsi_lun_block_name(int host, int lun, char (&name)[QUARN_DEV_NAME_LEN]);

}  // namespace quarn::discovery
