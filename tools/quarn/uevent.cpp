#include "uevent.h"

namespace quarn::cli {

std::optional<Uevent> parse_uevent(std::string_view message) {
  const auto first_end = message.find('\0');
  const std::string_view head = message.substr(0, first_end);
  const auto at = head.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 >= head.size() || head[at + 1] != '/') return std::nullopt;
  Uevent event;
  event.action = head.substr(0, at);
  event.devpath = head.substr(at + 1);
  std::string_view rest = first_end == std::string_view::npos ? std::string_view() : message.substr(first_end + 1);
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    const std::string_view pair = rest.substr(0, end);
    const auto eq = pair.find('=');
    if (eq != std::string_view::npos) {
      const std::string_view key = pair.substr(0, eq);
      const std::string_view value = pair.substr(eq + 1);
      if (key == "ACTION" && value != event.action) return std::nullopt;
      if (key == "SUBSYSTEM") event.subsystem = value;
      if (key == "DEVNAME") event.devname = value;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return event;
}

bool concerns_disks(const Uevent& event) {
  return event.subsystem == "usb" || event.subsystem == "scsi" || event.subsystem == "block" ||
         event.subsystem == "scsi_disk" || event.subsystem == "scsi_device";
}

}  // namespace quarn::cli
