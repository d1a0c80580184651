// What the drive-security tool's status line means for a disk's lock state.
// Only the bracketed codes count; nothing else in the line is read.
#pragma once

#include <cstddef>
#include <string_view>

namespace quarn::security {

// The status line is read at most this many characters (buffer with its NUL).
inline constexpr std::size_t kStatusLineLen = 128;

enum class StatusCode { open, locked, unknown };

// "[0]" first, then "[1]", "[-2]", "[-3]", "[-4]", each as a plain substring:
// the first one found decides. '[10]' or '[-20]' hold none of them.
StatusCode classify_status(std::string_view line);

struct LockDecision {
  std::string_view state;
  bool fetch_hint;
};

// The lock state for a status code. is_mounted is asked only for an open
// disk without a remembered password: the mount table tells "unlocked" from
// "security_off" only then.
template <typename Mounted>
LockDecision decide_lock_state(StatusCode code, bool remembered, Mounted&& is_mounted) {
  switch (code) {
    case StatusCode::open:
      return {remembered || is_mounted() ? "unlocked" : "security_off", true};
    case StatusCode::locked:
      return {"locked", true};
    case StatusCode::unknown:
      break;
  }
  return {"unsupported", false};
}

}  // namespace quarn::security
