// quarn monitor's loop, apart from the kernel and the processes it uses: a
// pass first, then, after each burst of events has been quiet for the
// settle interval, another pass and the changes between the two.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "records.h"

namespace quarn::cli {

class MonitorIo {
 public:
  enum class Wake { event, quiet, stop };
  virtual ~MonitorIo() = default;
  // Waits for an event that concerns disks, for a stop request, or (given a
  // timeout) for that long without either.
  virtual Wake wait(std::optional<std::chrono::milliseconds> timeout) = 0;
  // A full pass; without a table (`ok` false) when it could not run at all,
  // with errors when a part of it failed (the report could not be written).
  struct Pass {
    bool ok = true;
    std::vector<Disk> disks;
    std::vector<std::string> errors;
  };
  virtual Pass pass() = 0;
  // Reports: the first pass, then each change or failed pass.
  virtual void ready(const Pass& first) = 0;
  virtual void changed(const std::vector<Disk>& before, const Pass& after) = 0;
  virtual void failed(const Pass& pass) = 0;
};

// A USB storage host whose disk has no block device yet is one the kernel is
// still attaching (usb-storage waits before it scans a new device, 1 s on
// current kernels, 5 s on old ones). A pass that meets one is taken again
// after the settle interval, at most this many times, before its changes are
// told, so that a new disk is reported once, with its block device and size.
inline constexpr int kArrivalPasses = 10;

// Returns when the io asks to stop.
void monitor_loop(MonitorIo& io, std::chrono::milliseconds settle);

}  // namespace quarn::cli
