// Looks partitions up in /etc/shared_name.
#pragma once

#include <span>
#include <string_view>

#include "storage/share_line.h"

namespace quarn::storage {

// The words of a share line, kept after the list is closed.
struct ShareEntry {
  char share_name[kSharePieceLen] = "";
  char mount_name[kSharePieceLen] = "";
};

// For each partition name, the first line of the list whose mount name fits
// it: found[i] tells whether entries[i] was filled. Nothing is found when the
// list cannot be opened (an appliance with no shares yet has no list). One
// read of the list serves all names and ends once every name has its line.
// The three spans have the same size.
void find_shares(std::span<const std::string_view> part_names, std::span<ShareEntry> entries,
                 std::span<bool> found);

}  // namespace quarn::storage
