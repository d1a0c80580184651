// A full pass against its floor, per appliance size, as Google Benchmark
// runs it (bench/pass_vs_floor.h measures). The time column is the pass's
// mean; the counters give the medians and the median of the per-iteration
// ratios, which a busy machine disturbs far less.
#include <benchmark/benchmark.h>

#include "pass_vs_floor.h"

namespace quarn::bench {
namespace {

void run_pass_vs_floor(benchmark::State& state, bool real) {
  PassVsFloor run({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))}, real);
  if (!run.problem().empty()) {
    state.SkipWithError("the pass on this root is not the one the floor assumes (see above)");
    return;
  }
  for (auto _ : state) state.SetIterationTime(run.iteration());
  const PassFigures f = run.figures();
  state.counters["pass_ms"] = benchmark::Counter(f.pass_ms);
  state.counters["floor_ms"] = benchmark::Counter(f.floor_ms);
  state.counters["ratio"] = benchmark::Counter(f.ratio);
  state.counters["cpu_ratio"] = benchmark::Counter(f.cpu_ratio);
  state.counters["procs"] = benchmark::Counter(f.procs);
  state.counters["floor_procs"] = benchmark::Counter(f.floor_procs);
  state.counters["opens"] = benchmark::Counter(f.opens);
  state.counters["floor_opens"] = benchmark::Counter(f.floor_opens);
  state.counters["old_ms"] = benchmark::Counter(f.old_ms);
  state.counters["old_procs"] = benchmark::Counter(f.old_procs);
  if (f.old_nocache_ms > 0) state.counters["old_nocache_ms"] = benchmark::Counter(f.old_nocache_ms);
}

// The stand-ins for every tool.
void PassVsFloor(benchmark::State& state) { run_pass_vs_floor(state, false); }

// The machine's blkid on real images (the stand-ins still answer for kerrow
// and sdparm), run as root so that blkid's cache is what the appliance's is.
void RealBlkid(benchmark::State& state) { run_pass_vs_floor(state, true); }

BENCHMARK(PassVsFloor)
    ->ArgNames({"disks", "parts"})
    ->ArgsProduct({{1, 4, 14}, {1, 4, 16}})
    ->Args({14, 127})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Registered only when scripts/bench.sh names the real blkid: at 14 x 127
// the old design's cached starts take minutes.
const bool registered_real = [] {
  if (!real_blkid()) return false;
  benchmark::RegisterBenchmark("RealBlkid", RealBlkid)
      ->ArgNames({"disks", "parts"})
      ->Args({1, 1})
      ->Args({14, 16})
      ->Iterations(5)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("RealBlkid", RealBlkid)
      ->ArgNames({"disks", "parts"})
      ->Args({14, 127})
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
}  // namespace quarn::bench
