// The USB storage driver's per-host file, /proc/scsi/usb-storage/<host>:
// "key: value" lines with the keys right-aligned up to the colon.
#pragma once

#include <cstddef>
#include <string_view>

namespace quarn::discovery {

inline constexpr std::size_t kHostFileLineLen = 1024;
inline constexpr std::size_t kHostKeyLen = 128;
inline constexpr std::size_t kHostValueLen = 256;

enum class HostKey { none, vendor, product, serial };

struct HostFileLine {
  HostKey key = HostKey::none;
  // Starts two characters behind the colon (the colon and its one blank);
  // at most kHostValueLen - 1 characters. Empty when the line ends sooner.
  std::string_view value = "";
};

// One line with its end already cleaned. The key is the text before the first
// colon, leading blanks included, searched for "Vendor", then "Product", then
// "Serial Number"; a line without a colon or with another key gives none.
HostFileLine parse_host_line(std::string_view line);

}  // namespace quarn::discovery
