#include "discovery/block_dir.h"

#include "platform/dir.h"
#include "platform/files.h"
#include "platform/root.h"
#include "text/field.h"
#include "text/scan_format.h"

namespace quarn::discovery {

std::optional<int> parse_host_entry(std::string_view name) {
  constexpr std::string_view kPrefix = "host";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  return text::parse_exact_decimal(text::slice(name, kPrefix.size()), kFirstBlockHost, kLastBlockHost);
}

std::optional<int> find_block_host(std::string_view iface_dir) {
  char dir_path[platform::kPathMax];
  if (!text::format_into(dir_path, "%.*s", static_cast<int>(iface_dir.size()), iface_dir.data()))
    return std::nullopt;
  std::optional<int> best;
  platform::DirStream dir(dir_path);
  for (std::string_view name = dir.next(); !name.empty(); name = dir.next()) {
    const auto host = parse_host_entry(name);
    if (!host || (best && *best < *host)) continue;
    char block[platform::kPathMax];
    if (!text::format_into(block, "%s/host%d/target%d:0:0/%d:0:0:0/block", dir_path, *host, *host, *host))
      continue;
    if (platform::exists(block)) best = host;
  }
  return best;
}

}  // namespace quarn::discovery
