#include "monitor_loop.h"

#include <algorithm>

namespace quarn::cli {
namespace {

bool without_block_device(const Disk& d) { return d.host_no != 0 && d.map_dev.empty(); }

// A host the last told pass already showed without a block device is not
// waited for again: it may never get one.
bool disk_still_arriving(const MonitorIo::Pass& next, const MonitorIo::Pass& last) {
  return std::any_of(next.disks.begin(), next.disks.end(), [&](const Disk& d) {
    return without_block_device(d) && std::none_of(last.disks.begin(), last.disks.end(), [&](const Disk& l) {
             return without_block_device(l) && l.host_no == d.host_no;
           });
  });
}

}  // namespace

void monitor_loop(MonitorIo& io, std::chrono::milliseconds settle) {
  // Until a pass succeeds, changes are measured from nothing.
  MonitorIo::Pass last = io.pass();
  io.ready(last);
  if (!last.ok) last = MonitorIo::Pass{};
  bool pending = false;
  int retakes = 0;
  for (;;) {
    switch (io.wait(pending ? std::optional(settle) : std::nullopt)) {
      case MonitorIo::Wake::stop:
        return;
      case MonitorIo::Wake::event:
        pending = true;  // waiting again starts the quiet interval anew
        break;
      case MonitorIo::Wake::quiet: {
        if (!pending) break;
        pending = false;
        MonitorIo::Pass next = io.pass();
        if (!next.ok) {
          io.failed(next);
          break;  // the next burst compares with the last good pass
        }
        if (disk_still_arriving(next, last) && retakes < kArrivalPasses) {
          ++retakes;
          pending = true;
          break;
        }
        retakes = 0;
        io.changed(last.disks, next);
        last = std::move(next);
        break;
      }
    }
  }
}

}  // namespace quarn::cli
