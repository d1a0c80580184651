#include "discovery/block_dir.h"

#include "platform/dir.h"
#include "platform/files.h"
#include "platform/scsi_paths.h"
#include "text/field.h"
#include "text/scan_format.h"

namespace quarn::discovery {

std::optional<int> parse_host_entry(std::string_view name) {
  constexpr std::string_view kPrefix = "host";
  if (!text::starts_with(name, kPrefix)) return std::nullopt;
  return text::parse_exact_decimal(text::slice(name, kPrefix.size()), kFirstBlockHost, kLastBlockHost);
}

std::optional<int> find_block_host(std::string_view iface_dir, std::span<char> block_dir) {
  std::optional<int> best;
  platform::DirStream dir(iface_dir);
  for (std::string_view name = dir.next(); !name.empty(); name = dir.next()) {
    const auto host = parse_host_entry(name);
    if (!host || (best && *best < *host)) continue;
    if (platform::scsi_block_dir(block_dir, iface_dir, *host, 0) && platform::exists(block_dir.data())) best = host;
  }
  // Later entries that were tested and missing left their path behind.
  if (best && !platform::scsi_block_dir(block_dir, iface_dir, *best, 0)) return std::nullopt;
  return best;
}

}  // namespace quarn::discovery
