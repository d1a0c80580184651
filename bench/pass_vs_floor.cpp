#include "pass_vs_floor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sys/resource.h>

#include "floor.h"
#include "full_pass.h"
#include "platform/stats.h"
#include "quarn.h"

namespace quarn::bench {

// One root at a time: the sizes run one after another.
struct Prepared {
  std::unique_ptr<BenchAppliance> appliance;
  std::unique_ptr<Floor> floor;
  // The old design's blkid starts, two per partition, in the same floor.
  std::unique_ptr<Floor> old_cached;
  std::unique_ptr<Floor> old_uncached;
  std::string problem;
};

namespace {

using Clock = std::chrono::steady_clock;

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

}  // namespace

const char* stand_in_tool() {
  const char* env = std::getenv("QUARN_BENCH_STAND_IN");
  return env && *env ? env : QUARN_BENCH_STAND_IN;
}

bool old_design() {
  const char* env = std::getenv("QUARN_BENCH_OLD");
  return env && std::strcmp(env, "1") == 0;
}

const char* real_blkid() {
  const char* env = std::getenv("QUARN_BENCH_REAL_BLKID");
  return env && *env ? env : nullptr;
}

PassVsFloor::PassVsFloor(Layout layout, bool real) : p_(prepared_for(layout, real)) {}

const std::string& PassVsFloor::problem() const { return p_.problem; }

double PassVsFloor::iteration() {
  auto& stats = quarn::platform::stats();
  zero_table();
  const unsigned long tools_before = stats.tools_started;
  const unsigned long opens_before = stats.files_opened;
  Spent pass{};
  Spent floor{};
  if (pass_first_) {
    pass = spent_on(full_pass);
    floor = spent_on([&] { p_.floor->run(); });
  } else {
    floor = spent_on([&] { p_.floor->run(); });
    pass = spent_on(full_pass);
  }
  pass_first_ = !pass_first_;
  pass_cpu_ += pass.cpu;
  floor_cpu_ += floor.cpu;
  spent_ += pass.wall + floor.wall;
  tools_ += stats.tools_started - tools_before;
  opens_ += stats.files_opened - opens_before;
  passes_.push_back(pass.wall);
  floors_.push_back(floor.wall);
  ratios_.push_back(pass.wall / floor.wall);
  // The old design, outside the pass's time, when asked for: its starts
  // take seconds at the largest size.
  if (old_design()) {
    const double cached = spent_on([&] { p_.old_cached->run(); }).wall;
    old_cached_.push_back(cached);
    spent_ += cached;
    if (p_.old_uncached) {
      const double uncached = spent_on([&] { p_.old_uncached->run(); }).wall;
      old_uncached_.push_back(uncached);
      spent_ += uncached;
    }
  }
  return pass.wall;
}

PassFigures PassVsFloor::figures() const {
  const double n = static_cast<double>(passes_.size());
  PassFigures f;
  if (passes_.empty()) return f;
  // Medians: other work on the machine stalls single iterations, and a pair
  // that ran side by side shares whatever load there was.
  f.pass_ms = median(passes_) * 1e3;
  f.floor_ms = median(floors_) * 1e3;
  f.ratio = median(ratios_);
  // Processor time is far less disturbed by other work than wall time: a
  // second view of the same overhead.
  f.cpu_ratio = floor_cpu_ > 0 ? pass_cpu_ / floor_cpu_ : 0;
  f.procs = static_cast<double>(tools_) / n;
  f.floor_procs = static_cast<double>(p_.floor->tool_starts());
  f.opens = static_cast<double>(opens_) / n;
  f.floor_opens = static_cast<double>(p_.floor->opens());
  f.old_ms = median(old_cached_) * 1e3;
  f.old_procs = static_cast<double>(p_.old_cached->tool_starts());
  if (p_.old_uncached) f.old_nocache_ms = median(old_uncached_) * 1e3;
  return f;
}

int run_passes(const char* spec) {
  int disks = 0;
  int parts = 0;
  int n = 0;
  if (std::sscanf(spec, "%d,%d,%d", &disks, &parts, &n) != 3 || n < 1) return 2;
  BenchAppliance appliance({disks, parts}, stand_in_tool());
  appliance.activate();
  for (int i = 0; i < n; ++i) {
    zero_table();
    full_pass();
  }
  return 0;
}

}  // namespace quarn::bench
