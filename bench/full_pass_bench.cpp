// A full pass against its floor, per appliance size. Each iteration runs the
// pass on a zeroed table and the floor right after it (alternating which goes
// first), so both see the same machine load. The time column is the pass's
// mean; the counters give the medians and the median of the per-iteration
// ratios, which a busy machine disturbs far less.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sys/resource.h>
#include <vector>

#include "bench_appliance.h"
#include "floor.h"
#include "full_pass.h"
#include "platform/stats.h"
#include "quarn.h"

namespace quarn::bench {
namespace {

using Clock = std::chrono::steady_clock;

const char* stand_in_tool() {
  const char* env = std::getenv("QUARN_BENCH_STAND_IN");
  return env && *env ? env : QUARN_BENCH_STAND_IN;
}

// QUARN_BENCH_OLD=1: the old design's figures too (scripts/bench.sh).
bool old_design() {
  const char* env = std::getenv("QUARN_BENCH_OLD");
  return env && std::string(env) == "1";
}

const char* real_blkid() {
  const char* env = std::getenv("QUARN_BENCH_REAL_BLKID");
  return env && *env ? env : nullptr;
}

// One root at a time: a benchmark family runs its sizes one after another.
struct Prepared {
  std::unique_ptr<BenchAppliance> appliance;
  std::unique_ptr<Floor> floor;
  // The old design's blkid starts, two per partition, in the same floor.
  std::unique_ptr<Floor> old_cached;
  std::unique_ptr<Floor> old_uncached;
  std::string problem;
};

Prepared& prepared_for(Layout layout, bool real) {
  static Prepared current;
  if (!current.appliance || current.appliance->layout().disks != layout.disks ||
      current.appliance->layout().partitions != layout.partitions || current.appliance->real_blkid() != real) {
    // The old root goes first: its fixture puts the environment back as it
    // found it when it is destroyed.
    current = Prepared{};
    current.appliance = std::make_unique<BenchAppliance>(layout, stand_in_tool(), real ? real_blkid() : "");
    current.problem = check_pass(*current.appliance);
    const std::string report = current.appliance->fixture().read("/var/www/xml/usb_info.xml");
    current.floor = std::make_unique<Floor>(*current.appliance, report);
    current.old_cached = std::make_unique<Floor>(*current.appliance, report, BlkidStarts::per_partition_cached);
    if (real && old_design()) {
      current.old_uncached =
          std::make_unique<Floor>(*current.appliance, report, BlkidStarts::per_partition_uncached);
      // The appliance's cache holds every device it has seen: fill it once,
      // so that the cached starts meet the cache they would meet there.
      current.appliance->activate();
      std::string fill = std::string(real_blkid()) + " >/dev/null";
      for (const auto& d : current.appliance->disks())
        for (const auto& part : d.partitions) fill += " " + current.appliance->root() + "/dev/" + part;
      if (std::system(fill.c_str()) < 0) current.problem += "blkid's cache could not be filled\n";
    }
    if (!current.problem.empty()) {
      std::cerr << "pass on " << layout.disks << " disks x " << layout.partitions << " partitions:\n"
                << current.problem;
      note_failure(current.problem);
    }
  }
  current.appliance->activate();
  return current;
}

// Processor time of this process and of the tools it waited for.
double cpu_seconds() {
  double total = 0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    struct rusage u {};
    ::getrusage(who, &u);
    total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
             static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
  }
  return total;
}

struct Spent {
  double wall;
  double cpu;
};

Spent spent_on(auto&& fn) {
  const double cpu = cpu_seconds();
  const auto start = Clock::now();
  fn();
  return {std::chrono::duration<double>(Clock::now() - start).count(), cpu_seconds() - cpu};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void zero_table() {
  std::memset(stor_info, 0, sizeof stor_info);
  std::memset(&special_stor_info, 0, sizeof special_stor_info);
}

void run_pass_vs_floor(benchmark::State& state, bool real) {
  const Layout layout{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  Prepared& p = prepared_for(layout, real);
  if (!p.problem.empty()) {
    state.SkipWithError("the pass on this root is not the one the floor assumes (see above)");
    return;
  }
  auto& stats = quarn::platform::stats();
  std::vector<double> passes;
  std::vector<double> floors;
  std::vector<double> ratios;
  double pass_cpu = 0;
  double floor_cpu = 0;
  unsigned long tools = 0;
  unsigned long opens = 0;
  std::vector<double> old_cached;
  std::vector<double> old_uncached;
  bool pass_first = true;
  for (auto _ : state) {
    zero_table();
    const unsigned long tools_before = stats.tools_started;
    const unsigned long opens_before = stats.files_opened;
    Spent pass{};
    Spent floor{};
    if (pass_first) {
      pass = spent_on(full_pass);
      floor = spent_on([&] { p.floor->run(); });
    } else {
      floor = spent_on([&] { p.floor->run(); });
      pass = spent_on(full_pass);
    }
    pass_first = !pass_first;
    pass_cpu += pass.cpu;
    floor_cpu += floor.cpu;
    tools += stats.tools_started - tools_before;
    opens += stats.files_opened - opens_before;
    passes.push_back(pass.wall);
    floors.push_back(floor.wall);
    ratios.push_back(pass.wall / floor.wall);
    state.SetIterationTime(pass.wall);
    // The old design, outside the pass's time, when asked for: its starts
    // take seconds at the largest size.
    if (old_design()) {
      old_cached.push_back(spent_on([&] { p.old_cached->run(); }).wall);
      if (p.old_uncached) old_uncached.push_back(spent_on([&] { p.old_uncached->run(); }).wall);
    }
  }
  const double n = static_cast<double>(state.iterations());
  // Medians: other work on the machine stalls single iterations, and a pair
  // that ran side by side shares whatever load there was.
  state.counters["pass_ms"] = benchmark::Counter(median(passes) * 1e3);
  state.counters["floor_ms"] = benchmark::Counter(median(floors) * 1e3);
  state.counters["ratio"] = benchmark::Counter(median(ratios));
  // Processor time is far less disturbed by other work than wall time: a
  // second view of the same overhead.
  state.counters["cpu_ratio"] = benchmark::Counter(floor_cpu > 0 ? pass_cpu / floor_cpu : 0);
  state.counters["procs"] = benchmark::Counter(static_cast<double>(tools) / n);
  state.counters["floor_procs"] = benchmark::Counter(static_cast<double>(p.floor->tool_starts()));
  state.counters["opens"] = benchmark::Counter(static_cast<double>(opens) / n);
  state.counters["floor_opens"] = benchmark::Counter(static_cast<double>(p.floor->opens()));
  state.counters["old_ms"] = benchmark::Counter(median(old_cached) * 1e3);
  state.counters["old_procs"] = benchmark::Counter(static_cast<double>(p.old_cached->tool_starts()));
  if (p.old_uncached) state.counters["old_nocache_ms"] = benchmark::Counter(median(old_uncached) * 1e3);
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
