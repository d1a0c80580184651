// Runs the benchmarks, then sums up the full pass against its floor: the
// ratio at each size, the processes per pass, and how the cost grows from one
// disk to fourteen. Figures only: nothing here fails on a time. The exit
// status is non-zero only when a pass did not do what its root demands.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "full_pass.h"
#include "pass_vs_floor.h"
#include "summary.h"

namespace {

using quarn::bench::PassFigures;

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
      summary.add(family, disks, parts, f);
    }
  }

  quarn::bench::Summary summary;
};

}  // namespace

int main(int argc, char** argv) {
  if (const char* spec = std::getenv("QUARN_BENCH_PASSES")) return quarn::bench::run_passes(spec);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.summary.print();
  benchmark::Shutdown();
  const int failed = quarn::bench::failures();
  if (failed > 0) std::fprintf(stderr, "%d benchmark root(s) did not get the pass they demand\n", failed);
  return failed > 0 ? 1 : 0;
}
