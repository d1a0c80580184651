// Which disks are asked about the sleep timer.
#pragma once

#include "quarn.h"

namespace quarn::power {

// Above 100 * 2^32 blocks of 1 KiB: a size no drive of another maker reaches
// in practice, so the maker's own drives are the ones probed.
inline constexpr uint64_t kProbeSizeFloor = 100ULL << 32;

// A disk with a block device that is one of the maker's drives, or larger
// than the floor.
bool qualifies_for_probe(const DeviceRecord& record);

}  // namespace quarn::power
