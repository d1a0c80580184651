#include "text/field.h"
#include "storage/share_line.h"

#include <cctype>

namespace quarn::storage {
namespace {

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_line_end(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isspace(u) || std::iscntrl(u);
}

void skip_blanks(std::string_view& rest) {
  std::size_t i = 0;
  while (i < rest.size() && is_blank(rest[i])) ++i;
  rest.remove_prefix(i);
}

// The next word, as scanf's %s takes it; empty when the text has none.
std::string_view take_word(std::string_view& rest) {
  skip_blanks(rest);
  std::size_t n = 0;
  while (n < rest.size() && !is_blank(rest[n])) ++n;
  const std::string_view word = quarn::text::slice(rest, 0, n);
  rest.remove_prefix(n);
  return word;
}

// Mount names are "USB" + disk number + '_' + the kernel name past "sd".
constexpr std::string_view kMountMark = "USB";
constexpr std::size_t kMountNameSkip = 5;
constexpr std::size_t kKernelNameSkip = 2;
// sdb, sdc, ...: a disk listed by itself, shared without a partition table.
constexpr std::size_t kWholeDiskNameLen = 3;

}  // namespace

std::optional<ShareLine> parse_share_line(std::string_view line) {
  while (!line.empty() && is_line_end(line.back())) line.remove_suffix(1);
  ShareLine share;
  share.share_name = take_word(line);
  if (share.share_name.empty()) return std::nullopt;
  skip_blanks(line);
  if (line.empty() || line.front() != '=') return std::nullopt;
  line.remove_prefix(1);
  share.mount_name = take_word(line);
  if (share.mount_name.empty()) return std::nullopt;
  return share;
}

bool mount_name_fits(std::string_view mount_name, std::string_view part_name) {
  if (mount_name.find(kMountMark) == std::string_view::npos) return false;
  if (mount_name.size() <= kMountNameSkip || part_name.size() < kKernelNameSkip) return false;
  return quarn::text::slice(mount_name, kMountNameSkip) == quarn::text::slice(part_name, kKernelNameSkip);
}

std::optional<std::string_view> share_base_of(std::string_view share_name, std::string_view part_name) {
  if (part_name.size() == kWholeDiskNameLen) return share_name;
  const std::size_t dash = share_name.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  return quarn::text::slice(share_name, 0, dash);
}

}  // namespace quarn::storage
