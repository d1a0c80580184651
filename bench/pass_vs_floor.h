// A full pass against its floor on one root, an iteration at a time, and the
// figures that come of it. No benchmark framework in here: Google Benchmark's
// PassVsFloor and the plain driver that the cross build runs under emulation
// (where that library is not at hand) measure with the same code.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bench_appliance.h"

namespace quarn::bench {

struct PassFigures {
  double pass_ms = 0;
  double floor_ms = 0;
  double ratio = 0;
  double cpu_ratio = 0;
  double procs = 0;
  double floor_procs = 0;
  double opens = 0;
  double floor_opens = 0;
  double old_ms = 0;
  double old_procs = 0;
  double old_nocache_ms = 0;
};

struct Prepared;

class PassVsFloor {
 public:
  // Lays out the root (or keeps the one of the same size and tools from the
  // last run) and checks its pass; real: the machine's blkid on real images.
  PassVsFloor(Layout layout, bool real);

  // Empty when the root gets the pass the floor assumes.
  const std::string& problem() const;

  // One pass on a zeroed table and the floor beside it, alternating which
  // goes first, so that both see the same load; the old design's floor after
  // them when asked for. Returns the pass's wall time, in seconds.
  double iteration();
  // Wall time of everything iteration() ran so far, in seconds.
  double spent() const { return spent_; }

  // Medians, the median of the per-iteration ratios, and the counts.
  PassFigures figures() const;

 private:
  Prepared& p_;
  std::vector<double> passes_;
  std::vector<double> floors_;
  std::vector<double> ratios_;
  std::vector<double> old_cached_;
  std::vector<double> old_uncached_;
  double pass_cpu_ = 0;
  double floor_cpu_ = 0;
  double spent_ = 0;
  unsigned long tools_ = 0;
  unsigned long opens_ = 0;
  bool pass_first_ = true;
};

// The stand-in tool the benchmark copies under each tool's name: the one
// built beside it, or $QUARN_BENCH_STAND_IN.
const char* stand_in_tool();

// QUARN_BENCH_OLD=1: the old design's figures too (scripts/bench.sh).
bool old_design();

// The machine's blkid, from $QUARN_BENCH_REAL_BLKID; null when not named.
const char* real_blkid();

// QUARN_BENCH_PASSES=D,P,N: N full passes on a D x P root and nothing else,
// for counting the library's instructions per pass (scripts/bench.sh runs it
// under callgrind, collecting inside full_pass only). The exit status.
int run_passes(const char* spec);

}  // namespace quarn::bench
