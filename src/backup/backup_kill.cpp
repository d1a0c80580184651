// Stops a running backup copy between a USB disk and the appliance: the
// first "cp" that ps lists on a path under /mnt/USB/USB, and the process the
// listing shows after it.
#include "platform/process.h"
#include "platform/system.h"
#include "quarn.h"
#include "trace/trace.h"
#include "backup/backup_listing.h"

namespace {

namespace pf = quarn::platform;

// A ps line is searched for the backup path over this many characters; the
// rest of a longer line is dropped.
constexpr std::size_t kPsLineLen = 4096;
// What kill(1) exits with when a signal could not be sent.
constexpr int kSignalFailedStatus = 1 << 8;
// Nothing was signalled because no backup copy was listed: no command ran.
constexpr int kNothingToStop = -1;

int terminate(const quarn::backup::BackupPids& pids) {
  bool sent = pf::terminate_process(pids.first) == 0;
  if (pids.second > 0 && pids.second != pids.first) sent = pf::terminate_process(pids.second) == 0 && sent;
  return sent ? 0 : kSignalFailedStatus;
}

}  // namespace

extern "C" {

int LIB_Kill_USB_Backup(void) {
  const char* const argv[] = {"ps", nullptr};
  pf::ToolRun ps(argv, pf::Stderr::inherit);
  quarn::backup::BackupListing listing;
  char line[kPsLineLen];
  while (ps.ok()) {
    const auto next = ps.lines().next_line(line);
    if (!next || !listing.add_line(*next)) break;
  }
  const bool listed = ps.ok();
  ps.finish();
  const auto pids = listing.pids();
  QUARN_TRACE("pid1=%d,pid2=%d\n", pids.first, pids.second);
  if (!listed) return pf::kNotStartedStatus;
  return pids.first > 0 ? terminate(pids) : kNothingToStop;
}

}  // extern "C"
