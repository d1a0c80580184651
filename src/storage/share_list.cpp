#include "storage/share_list.h"

#include "platform/files.h"
#include "text/field.h"

namespace quarn::storage {

bool find_share(std::string_view part_name, ShareEntry& entry) {
  platform::TextFile list("/etc/shared_name");
  if (!list.ok()) return false;
  char piece[kSharePieceLen];
  while (const auto line = list.lines().next_piece(piece)) {
    const auto share = parse_share_line(*line);
    if (!share || !mount_name_fits(share->mount_name, part_name)) continue;
    text::copy_into(entry.share_name, share->share_name);
    text::copy_into(entry.mount_name, share->mount_name);
    return true;
  }
  return false;
}

}  // namespace quarn::storage
