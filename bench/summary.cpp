/*
 * Keeps one set of figures per family and root size and prints them to standard output. The map's
 * order gives print() its row order, and growth() then looks up three fixed sizes in the same map,
 * so every add() has to come before print().
 */
#include "summary.h"

#include <cstdio>

namespace quarn::bench {

void Summary::add(const std::string& family, int disks, int parts, const PassFigures& f) {
  // A second result for the same family and size replaces the first.
  figures_[{family, disks, parts}] = f;
}

void Summary::print() const {
  if (figures_.empty()) return;
  std::string family;
  for (const auto& [size, f] : figures_) {
    // The map sorts by family first, so a changed name marks the start of a new table.
    if (size.family != family) {
      family = size.family;
      std::printf("\nFull pass against its floor: %s\n",
                  family == "RealBlkid" ? "the machine's blkid on real images" : "stand-in tools");
      std::printf("%6s %6s %10s %10s %7s %9s %7s %7s %8s %8s | %12s %10s %14s\n", "disks", "parts", "pass ms",
                  "floor ms", "ratio", "cpu ratio", "procs", "floor", "opens", "floor", "old ms", "old procs",
                  "old nocache ms");
    }
    // Old-design times that were not measured show as 0.00.
    std::printf("%6d %6d %10.2f %10.2f %7.3f %9.3f %7.0f %7.0f %8.0f %8.0f | %12.2f %10.0f %14.2f\n", size.disks,
                size.parts, f.pass_ms, f.floor_ms, f.ratio, f.cpu_ratio, f.procs, f.floor_procs, f.opens,
                f.floor_opens, f.old_ms, f.old_procs, f.old_nocache_ms);
  }
  growth();
}

// From 1 x 1 to 14 x 16 to 14 x 127, for the pass and for its floor. The
// floor's work is linear in disks x partitions by construction, so a pass
// whose ratio to it does not rise grows linearly too.
void Summary::growth() const {
  for (const std::string family : {"PassVsFloor", "RealBlkid"}) {
    const auto a = figures_.find({family, 1, 1});
    const auto b = figures_.find({family, 14, 16});
    const auto c = figures_.find({family, 14, 127});
    // A family lacking any of the three sizes gets no growth table.
    if (a == figures_.end() || b == figures_.end() || c == figures_.end()) continue;
    std::printf("\nGrowth (%s)\n%16s %10s %10s %12s\n", family.c_str(), "", "pass x", "floor x", "pass/floor");
    std::printf("%16s %10s %10s %12.3f\n", "1 x 1", "", "", a->second.ratio);
    // Growth is against the row above: passes of 2, 50 and 400 ms print 25.00, then 8.00.
    std::printf("%16s %10.2f %10.2f %12.3f\n", "-> 14 x 16", b->second.pass_ms / a->second.pass_ms,
                b->second.floor_ms / a->second.floor_ms, b->second.ratio);
    std::printf("%16s %10.2f %10.2f %12.3f\n", "-> 14 x 127", c->second.pass_ms / b->second.pass_ms,
                c->second.floor_ms / b->second.floor_ms, c->second.ratio);
  }
}

}  // namespace quarn::bench
