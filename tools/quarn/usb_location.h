// Where a disk sits on the USB: the device's name in /sys/bus/usb/devices
// ("1-1.3": bus 1, port 1 of the root hub, port 3 of the hub behind it).
// The record holds only the bus and device numbers the kernel handed out, so
// the name is found by matching them against the device tree.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records.h"

namespace quarn::cli {

struct UsbPlace {
  int bus = 0;
  std::vector<int> ports;  // from the root hub down, as sysfs counts them (from 1)
};

// "1-1.3" -> {1, {1, 3}}; nullopt for root hubs ("usb1"), interfaces
// ("1-1:1.0") and anything else.
std::optional<UsbPlace> parse_usb_path(std::string_view name);

// Fills each disk's usb_path from the device tree under `root` ("" is this
// system).
void add_usb_paths(std::vector<Disk>& disks, const std::string& root);

}  // namespace quarn::cli
