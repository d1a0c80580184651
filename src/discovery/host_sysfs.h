// A USB storage host as sysfs describes it, for hosts without a per-host
// file: disks on the UAS driver never have one, and kernels built without
// SCSI proc files have none for any driver.
#pragma once

#include <cstddef>
#include <string_view>

#include "discovery/host_file.h"

namespace quarn::discovery {

// Whether a host's proc_name (its end cleaned) names a USB storage driver.
bool usb_storage_driver(std::string_view proc_name);

// Whether /sys/class/scsi_host/host<h>/proc_name reads a USB storage driver,
// or the host sits on a USB mass storage interface (class 08): the UAS driver
// of current kernels names no proc_name, which sysfs then reads as "(null)".
bool sysfs_usb_storage_host(int host);

// The USB device above the host's interface gives the texts the per-host file
// would: each attribute's first line without its end, or the driver's
// fallback when the device has no such string. The value views line.
HostFileLine sysfs_host_value(int host, HostKey key, char (&line)[kHostFileLineLen]);

}  // namespace quarn::discovery
