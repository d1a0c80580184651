// Looks partitions up in /etc/shared_name.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "quarn.h"
#include "storage/share_line.h"

namespace quarn::storage {

// As many names as a table has partition entries.
inline constexpr std::size_t kMaxShareNames = MAX_USB_DEVICES * MAX_PARTITIONS;

// Called once for each name that has a line, with the first line of the list
// whose mount name fits it, in the list's order.
using ShareFound = void (*)(void* context, std::size_t index, const ShareLine& share);

// One read of the list for all names (at most kMaxShareNames; more are not
// looked up), each line looked up by its key, so the work grows with names
// plus lines. The read ends once every name has its line. Nothing is found
// when the list cannot be opened (an appliance with no shares yet has none).
// False when a read failed part way: what was found then counts for nothing,
// as its first lines alone could give a row another disk's share.
bool find_shares(std::span<const std::string_view> part_names, ShareFound found, void* context);

}  // namespace quarn::storage
