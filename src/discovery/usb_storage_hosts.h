// Which USB storage hosts have a per-host file, from one listing of
// /proc/scsi/usb-storage. Testing each of the thousand possible numbers costs
// a thousand failed lookups on every scan, almost all for hosts that are not
// there; the listing gives the same answer for the price of one directory.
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
  // Lists /proc/scsi/usb-storage under the root; none when it is missing.
  UsbStorageHosts();
  // Whether a per-host file for the host was listed.
  bool listed(int host) const;

 private:
  bool listed_[kLastUsbHost + 1] = {};
};

}  // namespace quarn::discovery
