// sdparm's answer for the standby condition timer field: a line whose first
// word is exactly the field's name, as in
// "SCT           9000  [cha: y, def:9000, sav:9000]". sdparm up to 1.10
// calls the field SCT; 1.11 renamed it SZCT (the same page and byte) and no
// longer knows the old name.
#pragma once

#include <cstddef>
#include <string_view>

namespace quarn::power {

// Output lines are read up to this many characters (buffer with its NUL).
inline constexpr std::size_t kSdparmLineLen = 1024;

struct TimerField {
  const char* name;
  // sdparm's message for a power condition page without the field.
  std::string_view missing;
};

inline constexpr TimerField kSct{"SCT", "SCT not found in Power condition mode page"};
inline constexpr TimerField kSzct{"SZCT", "SZCT not found in Power condition mode page"};

// True when the line (line end already removed) reports the field. The
// field's "not found" message never counts, nor does a line that names the
// field later on or in a longer word (SCTX).
bool reports_field(std::string_view line, const TimerField& field);

// sdparm exits with 1 and prints nothing on standard output for a field it
// does not know; `wait_status` is the status the wait gives.
bool field_unknown(int wait_status, bool printed_text);

}  // namespace quarn::power
