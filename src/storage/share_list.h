// Looks a partition up in /etc/shared_name.
#pragma once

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

}  // namespace quarn::storage
