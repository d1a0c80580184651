// The full pass against its floor with the stand-in tools, without Google
// Benchmark: what the cross build runs under emulation, where no build of
// that library is at hand. The same roots, check and figures as quarn_bench's
// PassVsFloor (bench/pass_vs_floor.h); each size runs for at least
// QUARN_BENCH_MIN_TIME seconds of pass and floor (default 1) and at least
// five iterations. QUARN_BENCH_SIZES="D,P D,P ..." picks the sizes (default:
// PassVsFloor's), QUARN_BENCH_PASSES=D,P,N runs N passes and nothing else.
// Figures only; the exit status is non-zero only when a pass did not do what
// its root demands.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "full_pass.h"
#include "pass_vs_floor.h"
#include "summary.h"

namespace {

using quarn::bench::Layout;

constexpr int kMinIterations = 5;

std::vector<Layout> sizes() {
  const char* spec = std::getenv("QUARN_BENCH_SIZES");
  if (!spec || !*spec) {
    std::vector<Layout> all;
    for (const int disks : {1, 4, 14})
      for (const int parts : {1, 4, 16}) all.push_back({disks, parts});
    all.push_back({14, 127});
    return all;
  }
  std::vector<Layout> picked;
  int disks = 0;
  int parts = 0;
  int used = 0;
  while (std::sscanf(spec, " %d,%d%n", &disks, &parts, &used) == 2) {
    picked.push_back({disks, parts});
    spec += used;
  }
  return picked;
}

double min_time() {
  const char* env = std::getenv("QUARN_BENCH_MIN_TIME");
  return env && *env ? std::atof(env) : 1.0;
}

}  // namespace

int main() {
  if (const char* spec = std::getenv("QUARN_BENCH_PASSES")) return quarn::bench::run_passes(spec);
  quarn::bench::Summary summary;
  const double seconds = min_time();
  for (const Layout& layout : sizes()) {
    quarn::bench::PassVsFloor run(layout, false);
    if (!run.problem().empty()) continue;
    for (int i = 0; i < kMinIterations || run.spent() < seconds; ++i) run.iteration();
    summary.add("PassVsFloor", layout.disks, layout.partitions, run.figures());
  }
  summary.print();
  const int failed = quarn::bench::failures();
  if (failed > 0) std::fprintf(stderr, "%d benchmark root(s) did not get the pass they demand\n", failed);
  return failed > 0 ? 1 : 0;
}
