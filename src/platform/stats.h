// Counts of what the platform layer did, for the benchmark's floor
// comparison. Plain counters: the library is single-threaded.
#pragma once

#include <string_view>

namespace quarn::platform {

struct Stats {
  unsigned long files_opened = 0;
  unsigned long tools_started = 0;
  // Told every path opened (as the library names it, before the root), when
  // set: how tests see that a call reads each file once.
  void (*opened)(std::string_view path) = nullptr;
};

Stats& stats();
inline void count_open(std::string_view path) {
  Stats& s = stats();
  ++s.files_opened;
  if (s.opened) s.opened(path);
}
inline void count_tool() { ++stats().tools_started; }

}  // namespace quarn::platform
