// Where the SCSI layer puts the block directory of one logical unit (target
// 0, channel 0) under a host directory:
//   <parent>/host<h><via>/target<h>:0:0/<h>:0:0:<lun>/block
// The host scan reaches the host through /sys/class/scsi_host (via
// "/device"), the device tree walk through the USB interface directory.
#pragma once

#include <span>
#include <string_view>

namespace quarn::platform {

inline constexpr std::string_view kScsiHostClass = "/sys/class/scsi_host";
inline constexpr std::string_view kScsiClassDevice = "/device";

// False when the path does not fit out.
bool scsi_block_dir(std::span<char> out, std::string_view parent, int host, int lun,
                    std::string_view via = {});

}  // namespace quarn::platform
