#include "discovery/usb_storage_hosts.h"

#include "discovery/block_dir.h"
#include "discovery/scsi_lun.h"
#include "platform/dir.h"
#include "text/scan_format.h"

namespace quarn::discovery {
namespace {

bool in_range(int host) { return host >= 0 && host <= kLastUsbHost; }

}  // namespace

std::optional<int> parse_usb_storage_entry(std::string_view name) {
  return text::parse_exact_decimal(name, kFirstUsbHost, kLastUsbHost);
}

UsbStorageHosts::UsbStorageHosts() {
  platform::DirStream files("/proc/scsi/usb-storage");
  for (std::string_view name = files.next(); !name.empty(); name = files.next()) {
    if (const auto host = parse_usb_storage_entry(name)) listed_[*host] = true;
  }
  platform::DirStream hosts("/sys/class/scsi_host");
  for (std::string_view name = hosts.next(); !name.empty(); name = hosts.next()) {
    if (const auto host = parse_host_entry(name); host && in_range(*host)) in_class_[*host] = true;
  }
}

bool UsbStorageHosts::listed(int host) const { return in_range(host) && listed_[host]; }

bool UsbStorageHosts::in_host_class(int host) const { return in_range(host) && in_class_[host]; }

}  // namespace quarn::discovery
