#include "text/field.h"
#include "storage/share_line.h"

#include "text/scan_format.h"

namespace quarn::storage {
namespace {

// sdb, sdc, ...: a disk listed by itself, shared without a partition table.
constexpr std::size_t kWholeDiskNameLen = 3;

}  // namespace

std::optional<ShareLine> parse_share_line(std::string_view line) {
  ShareLine share;
  if (!text::FormatScan(text::trim_line_end(line)).word(share.share_name).literal(" = ").word(share.mount_name).ok())
    return std::nullopt;
  return share;
}

bool mount_name_fits(std::string_view mount_name, std::string_view part_name) {
  const auto mount = mount_key(mount_name);
  const auto part = partition_key(part_name);
  return mount && part && *mount == *part;
}

std::optional<std::string_view> share_base_of(std::string_view share_name, std::string_view part_name) {
  if (part_name.size() == kWholeDiskNameLen) return share_name;
  const std::size_t dash = share_name.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  return quarn::text::slice(share_name, 0, dash);
}

}  // namespace quarn::storage
