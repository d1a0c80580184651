#include "text/field.h"
#include "storage/share_line.h"

#include "text/scan_format.h"

namespace quarn::storage {
namespace {

// sdb, sdc, ...: a disk listed by itself, shared without a partition table.
constexpr std::size_t kWholeDiskNameLen = 3;

}  // namespace

std::optional<ShareLine> parse_share_line(std::string_view line) {
  // "%s = %s", walked by pointer: every line of the list is read here, once
  // per call. The line's end is dropped first, so its last character is no
  // blank and a run of blanks always stops at a word, with no test for the
  // end; only a word's own loop tests it.
  const std::string_view text = text::trim_line_end(line);
  const char* p = text.data();
  const char* const end = p + text.size();
  if (p == end) return std::nullopt;
  while (text::is_blank(*p)) ++p;
  const char* const share = p;
  while (p != end && !text::is_blank(*p)) ++p;
  const std::string_view share_name(share, static_cast<std::size_t>(p - share));
  // " = ": the '=' must follow the blanks, and a word follow it.
  if (p == end) return std::nullopt;
  while (text::is_blank(*p)) ++p;
  if (*p != '=' || ++p == end) return std::nullopt;
  while (text::is_blank(*p)) ++p;
  const char* const mount = p;
  while (p != end && !text::is_blank(*p)) ++p;
  return ShareLine{share_name, std::string_view(mount, static_cast<std::size_t>(p - mount))};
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
