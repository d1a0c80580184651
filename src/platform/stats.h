// Counts of what the platform layer did, for the benchmark's floor
// comparison. Plain counters: the library is single-threaded.
#pragma once

namespace quarn::platform {

struct Stats {
  unsigned long files_opened = 0;
  unsigned long tools_started = 0;
};

Stats& stats();
inline void count_open() { ++stats().files_opened; }
inline void count_tool() { ++stats().tools_started; }

}  // namespace quarn::platform
