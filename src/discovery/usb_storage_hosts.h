// Which SCSI hosts the host scan looks at, from one listing of
// /proc/scsi/usb-storage and one of /sys/class/scsi_host. Testing each of the
// thousand possible numbers costs a thousand failed lookups on every scan,
// almost all for hosts that are not there; the listings give the same answer
// for the price of two directories.
#pragma once

#include <optional>
#include <string_view>

namespace quarn::discovery {

inline constexpr int kLastUsbHost = 1023;

// The host number of a per-host file name: exactly the text "%d" writes for a
// number from kFirstUsbHost to kLastUsbHost; nullopt for any other name.
std::optional<int> parse_usb_storage_entry(std::string_view name);

class UsbStorageHosts {
 public:
  // Lists both directories under the root; a missing one lists nothing.
  UsbStorageHosts();
  // Whether a per-host file for the host was listed.
  bool listed(int host) const;
  // Whether the SCSI host class has an entry host<h> (any driver).
  bool in_host_class(int host) const;

 private:
  bool listed_[kLastUsbHost + 1] = {};
  bool in_class_[kLastUsbHost + 1] = {};
};

}  // namespace quarn::discovery
