#include "discovery/usb_storage_hosts.h"

#include "discovery/scsi_lun.h"
#include "platform/dir.h"
#include "text/scan_format.h"

namespace quarn::discovery {

std::optional<int> parse_usb_storage_entry(std::string_view name) {
  return text::parse_exact_decimal(name, kFirstUsbHost, kLastUsbHost);
}

UsbStorageHosts::UsbStorageHosts() {
  platform::DirStream dir("/proc/scsi/usb-storage");
  for (std::string_view name = dir.next(); !name.empty(); name = dir.next()) {
    if (const auto host = parse_usb_storage_entry(name)) listed_[*host] = true;
  }
}

bool UsbStorageHosts::listed(int host) const { return host >= 0 && host <= kLastUsbHost && listed_[host]; }

}  // namespace quarn::discovery
