// Runs the benchmarks, then sums up the full pass against its floor: the
// ratio at each size, the processes per pass, and how the cost grows from one
// disk to fourteen. Figures only: nothing here fails on a time. The exit
// status is non-zero only when a pass did not do what its root demands.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <map>
#include <utility>

#include "bench_appliance.h"
#include "full_pass.h"
#include "quarn.h"

namespace {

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

struct Size {
  std::string family;  // PassVsFloor (stand-ins) or RealBlkid
  int disks;
  int parts;
  bool operator<(const Size& o) const {
    return std::tie(family, disks, parts) < std::tie(o.family, o.disks, o.parts);
  }
};

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      char family[32] = "";
      int disks = 0;
      int parts = 0;
      if (std::sscanf(run.benchmark_name().c_str(), "%31[A-Za-z]/disks:%d/parts:%d", family, &disks, &parts) != 3)
        continue;
      const auto counter = [&](const char* name) {
        const auto it = run.counters.find(name);
        return it == run.counters.end() ? 0.0 : it->second.value;
      };
      PassFigures f;
      f.pass_ms = counter("pass_ms");
      f.floor_ms = counter("floor_ms");
      f.ratio = counter("ratio");
      f.cpu_ratio = counter("cpu_ratio");
      f.procs = counter("procs");
      f.floor_procs = counter("floor_procs");
      f.opens = counter("opens");
      f.floor_opens = counter("floor_opens");
      f.old_ms = counter("old_ms");
      f.old_procs = counter("old_procs");
      f.old_nocache_ms = counter("old_nocache_ms");
      figures_[{family, disks, parts}] = f;
    }
  }

  void Summarise() const {
    if (figures_.empty()) return;
    std::string family;
    for (const auto& [size, f] : figures_) {
      if (size.family != family) {
        family = size.family;
        std::printf("\nFull pass against its floor: %s\n", family == "RealBlkid"
                                                            ? "the machine's blkid on real images"
                                                            : "stand-in tools");
        std::printf("%6s %6s %10s %10s %7s %9s %7s %7s %8s %8s | %12s %10s %14s\n", "disks", "parts", "pass ms",
                    "floor ms", "ratio", "cpu ratio", "procs", "floor", "opens", "floor", "old ms", "old procs",
                    "old nocache ms");
      }
      std::printf("%6d %6d %10.2f %10.2f %7.3f %9.3f %7.0f %7.0f %8.0f %8.0f | %12.2f %10.0f %14.2f\n", size.disks,
                  size.parts, f.pass_ms, f.floor_ms, f.ratio, f.cpu_ratio, f.procs, f.floor_procs, f.opens,
                  f.floor_opens, f.old_ms, f.old_procs, f.old_nocache_ms);
    }
    Growth();
  }

 private:
  // From 1 x 1 to 14 x 16 to 14 x 127, for the pass and for its floor. The
  // floor's work is linear in disks x partitions by construction, so a pass
  // whose ratio to it does not rise grows linearly too.
  void Growth() const {
    for (const std::string family : {"PassVsFloor", "RealBlkid"}) {
      const auto a = figures_.find({family, 1, 1});
      const auto b = figures_.find({family, 14, 16});
      const auto c = figures_.find({family, 14, 127});
      if (a == figures_.end() || b == figures_.end() || c == figures_.end()) continue;
      std::printf("\nGrowth (%s)\n%16s %10s %10s %12s\n", family.c_str(), "", "pass x", "floor x", "pass/floor");
      std::printf("%16s %10s %10s %12.3f\n", "1 x 1", "", "", a->second.ratio);
      std::printf("%16s %10.2f %10.2f %12.3f\n", "-> 14 x 16", b->second.pass_ms / a->second.pass_ms,
                  b->second.floor_ms / a->second.floor_ms, b->second.ratio);
      std::printf("%16s %10.2f %10.2f %12.3f\n", "-> 14 x 127", c->second.pass_ms / b->second.pass_ms,
                  c->second.floor_ms / b->second.floor_ms, c->second.ratio);
    }
  }

  std::map<Size, PassFigures> figures_;
};

// QUARN_BENCH_PASSES=D,P,N: N full passes on a D x P root and nothing else,
// for counting the library's instructions per pass (scripts/bench.sh runs it
// under callgrind, collecting inside full_pass only).
int run_passes(const char* spec) {
  int disks = 0;
  int parts = 0;
  int n = 0;
  if (std::sscanf(spec, "%d,%d,%d", &disks, &parts, &n) != 3 || n < 1) return 2;
  const char* tool = std::getenv("QUARN_BENCH_STAND_IN");
  quarn::bench::BenchAppliance appliance({disks, parts}, tool && *tool ? tool : QUARN_BENCH_STAND_IN);
  appliance.activate();
  for (int i = 0; i < n; ++i) {
    std::memset(stor_info, 0, sizeof stor_info);
    std::memset(&special_stor_info, 0, sizeof special_stor_info);
    quarn::bench::full_pass();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* spec = std::getenv("QUARN_BENCH_PASSES")) return run_passes(spec);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Summarise();
  benchmark::Shutdown();
  const int failed = quarn::bench::failures();
  if (failed > 0) std::fprintf(stderr, "%d benchmark root(s) did not get the pass they demand\n", failed);
  return failed > 0 ? 1 : 0;
}
