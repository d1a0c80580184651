// The kernel's hot-plug messages as a NETLINK_KOBJECT_UEVENT socket hands
// them over: "ACTION@DEVPATH" and then KEY=VALUE texts, each ended by a NUL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::cli {

struct Uevent {
  std::string action;  // add, remove, change, bind, unbind, ...
  std::string devpath;
  std::string subsystem;
  std::string devname;
};

// nullopt for anything that is not a well-formed kernel message (udev's
// own messages start "libudev" and are not one).
std::optional<Uevent> parse_uevent(std::string_view message);

// Whether a pass could see something new after it: USB, SCSI and block
// devices come and go, or change (a medium, a lock).
bool concerns_disks(const Uevent& event);

}  // namespace quarn::cli
