// sdparm's answer for the standby condition timer field: a line whose first
// word is exactly "SCT", as in "SCT           9000  [cha: y, def:9000, ...]".
#pragma once

#include <cstddef>
#include <string_view>

namespace quarn::power {

// Output lines are read up to this many characters (buffer with its NUL).
inline constexpr std::size_t kSdparmLineLen = 1024;

// True when the line (line end already removed) reports the field. The
// message "SCT not found in Power condition mode page" never counts, nor does
// a line that names SCT later on or in a longer word (SCTX).
bool reports_sct(std::string_view line);

}  // namespace quarn::power
