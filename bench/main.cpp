// Runs the benchmarks, then sums up the full pass against its floor: the
// ratio at each size, the processes per pass, and how the cost grows from one
// disk to fourteen. Figures only: nothing here fails on a time. The exit
// status is non-zero only when a pass did not do what its root demands.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <utility>

#include "full_pass.h"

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
};

using Size = std::pair<int, int>;  // disks, partitions

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      int disks = 0;
      int parts = 0;
      if (std::sscanf(run.benchmark_name().c_str(), "PassVsFloor/disks:%d/parts:%d", &disks, &parts) != 2)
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
      figures_[{disks, parts}] = f;
    }
  }

  void Summarise() const {
    if (figures_.empty()) return;
    std::printf("\nFull pass against its floor\n");
    std::printf("%6s %6s %10s %10s %7s %9s %7s %7s %8s %8s\n", "disks", "parts", "pass ms", "floor ms", "ratio",
                "cpu ratio", "procs", "floor", "opens", "floor");
    for (const auto& [size, f] : figures_)
      std::printf("%6d %6d %10.2f %10.2f %7.3f %9.3f %7.0f %7.0f %8.0f %8.0f\n", size.first, size.second,
                  f.pass_ms, f.floor_ms, f.ratio, f.cpu_ratio, f.procs, f.floor_procs, f.opens, f.floor_opens);
    Growth();
  }

 private:
  // Fourteen disks against one, for the pass and for its floor. The floor's
  // work is linear in disks x partitions by construction, so a pass that
  // grows by the same factor grows linearly too; one that grew
  // quadratically would show a factor many times the floor's.
  void Growth() const {
    bool header = false;
    for (const auto& [size, small] : figures_) {
      if (size.first != 1) continue;
      const auto big = figures_.find({14, size.second});
      if (big == figures_.end()) continue;
      if (!header) {
        std::printf("\nGrowth from 1 to 14 disks\n%6s %10s %10s %14s\n", "parts", "pass x", "floor x",
                    "pass / floor");
        header = true;
      }
      const double pass = big->second.pass_ms / small.pass_ms;
      const double floor = big->second.floor_ms / small.floor_ms;
      std::printf("%6d %10.2f %10.2f %14.3f\n", size.second, pass, floor, pass / floor);
    }
  }

  std::map<Size, PassFigures> figures_;
};

}  // namespace

int main(int argc, char** argv) {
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
