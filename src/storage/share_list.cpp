#include "storage/share_list.h"

#include "platform/files.h"
#include "text/field.h"

namespace quarn::storage {

void find_shares(std::span<const std::string_view> part_names, std::span<ShareEntry> entries,
                 std::span<bool> found) {
  for (bool& f : found) f = false;
  std::size_t left = part_names.size();
  if (left == 0) return;
  platform::TextFile list("/etc/shared_name");
  if (!list.ok()) return;
  char piece[kSharePieceLen];
  while (left > 0) {
    const auto line = list.lines().next_piece(piece);
    if (!line) break;
    const auto share = parse_share_line(*line);
    if (!share) continue;
    for (std::size_t i = 0; i < part_names.size(); ++i) {
      if (found[i] || !mount_name_fits(share->mount_name, part_names[i])) continue;
      text::copy_into(entries[i].share_name, share->share_name);
      text::copy_into(entries[i].mount_name, share->mount_name);
      found[i] = true;
      --left;
    }
  }
  // A list that failed part way is no list: its first lines alone could
  // give a row another disk's share.
  if (list.failed())
    for (bool& f : found) f = false;
}

}  // namespace quarn::storage
