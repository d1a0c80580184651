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

// The first line of the list whose mount name fits part_name. False when
// there is none, and also when the list cannot be opened: an appliance with
// no shares yet has no list.
bool find_share(std::string_view part_name, ShareEntry& entry);

// Several lookups in one read of the list: found[i] and entries[i] are what
// find_share(part_names[i]) gives. The read ends once every name has its
// line. The three spans have the same size.
void find_shares(std::span<const std::string_view> part_names, std::span<ShareEntry> entries,
                 std::span<bool> found);

}  // namespace quarn::storage
