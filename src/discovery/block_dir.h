// Where the SCSI layer put a USB disk's block directory under the device's
// first interface: <iface>/host<h>/target<h>:0:0/<h>:0:0:0/block.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace quarn::discovery {

inline constexpr int kFirstBlockHost = 2;
inline constexpr int kLastBlockHost = 1023;

// The host number that an interface directory entry names: "host" and a
// number written as "%d" writes it, within the host range; nullopt otherwise.
std::optional<int> parse_host_entry(std::string_view name);

// The lowest host number in the range whose block directory exists: the
// answer of testing every host number in order, found from one listing of
// the interface directory and a test of each host entry in it. block_dir
// then holds the directory found.
std::optional<int> find_block_host(std::string_view iface_dir, std::span<char> block_dir);

}  // namespace quarn::discovery
