#include "monitor_loop.h"

namespace quarn::cli {

void monitor_loop(MonitorIo& io, std::chrono::milliseconds settle) {
  // Until a pass succeeds, changes are measured from nothing.
  MonitorIo::Pass last = io.pass();
  io.ready(last);
  if (!last.ok) last = MonitorIo::Pass{};
  bool pending = false;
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
        io.changed(last.disks, next);
        last = std::move(next);
        break;
      }
    }
  }
}

}  // namespace quarn::cli
