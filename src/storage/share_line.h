// One line of /etc/shared_name, the share manager's list of exported
// partitions: "<share name> = <mount name>". The mount name carries the
// partition's kernel name without its leading "sd" from its sixth character
// on (USB1_b1 belongs to sdb1).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quarn::storage {

// The list is read in pieces of at most 63 characters; each piece counts as a
// line, so no word is ever longer than that.
inline constexpr std::size_t kSharePieceLen = 64;

struct ShareLine {
  std::string_view share_name;
  std::string_view mount_name;
};

// Splits a line as "%s = %s" does: blanks around the '=' optional, both words
// required. Trailing blanks and control characters are dropped first.
std::optional<ShareLine> parse_share_line(std::string_view line);

// Whether a mount name is the mount of the partition part_name (sdb1).
bool mount_name_fits(std::string_view mount_name, std::string_view part_name);

// What of each name must be equal for the two to fit: mount_name_fits(m, p)
// holds exactly when both keys exist and are equal, so a list can be matched
// by looking keys up. nullopt for a name that fits nothing.
// Inline: every line of the list and every row of a pass asks for its key.
inline std::optional<std::string_view> mount_key(std::string_view mount_name) {
  // Mount names are "USB" + disk number + '_' + the kernel name past "sd".
  constexpr std::size_t kSkip = 5;
  if (mount_name.size() <= kSkip) return std::nullopt;
  // The text USB stands first in every name the share manager writes: a
  // plain walk finds it there at once, where find went to the C library.
  const char* const m = mount_name.data();
  std::size_t at = 0;
  while (at + 3 <= mount_name.size() && !(m[at] == 'U' && m[at + 1] == 'S' && m[at + 2] == 'B')) ++at;
  if (at + 3 > mount_name.size()) return std::nullopt;
  return std::string_view(mount_name.data() + kSkip, mount_name.size() - kSkip);
}
inline std::optional<std::string_view> partition_key(std::string_view part_name) {
  constexpr std::size_t kSkip = 2;  // "sd"
  if (part_name.size() < kSkip) return std::nullopt;
  return std::string_view(part_name.data() + kSkip, part_name.size() - kSkip);
}

// The disk's base share name as this partition's share name gives it: the
// whole name for a disk shared without a partition table (a three-character
// kernel name), else the text before the last '-'; nullopt when there is none.
std::optional<std::string_view> share_base_of(std::string_view share_name, std::string_view part_name);

}  // namespace quarn::storage
