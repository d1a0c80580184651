#include "discovery/usb_storage_hosts.h"

#include "discovery/scsi_lun.h"
#include "platform/dir.h"

namespace quarn::discovery {

std::optional<int> parse_usb_storage_entry(std::string_view name) {
  // "04" or "+4" name no file that "%d" builds.
  if (name.empty() || name.size() > 4 || (name.size() > 1 && name.front() == '0')) return std::nullopt;
  int value = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < kFirstUsbHost || value > kLastUsbHost) return std::nullopt;
  return value;
}

UsbStorageHosts::UsbStorageHosts() {
  platform::DirStream dir("/proc/scsi/usb-storage");
  for (std::string_view name = dir.next(); !name.empty(); name = dir.next()) {
    if (const auto host = parse_usb_storage_entry(name)) listed_[*host] = true;
  }
}

bool UsbStorageHosts::listed(int host) const { return host >= 0 && host <= kLastUsbHost && listed_[host]; }

}  // namespace quarn::discovery
