// The process listing searched for a running backup copy. A process id taken
// from it is signalled, so it must never be 0 or negative (kill(2) would then
// reach a whole process group, or every process).
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "backup/backup_listing.h"

namespace ut = quarn::backup;

namespace {

constexpr std::size_t kPsLineLen = 4096;

void check_pid(std::string_view line) {
  const std::string text(line.substr(0, line.find('\0')));
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  const int expected = errno == ERANGE || value > INT_MAX || value < -static_cast<long>(INT_MAX) ? 0
                                                                                               : static_cast<int>(value);
  FUZZ_CHECK(ut::leading_pid(text) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  ut::BackupListing listing;
  bool wanted = true;
  quarn::fuzz::for_each_piece(data, size, kPsLineLen, [&](std::string_view piece, char*) {
    check_pid(piece);
    if (wanted) wanted = listing.add_line(piece);
  }, quarn::fuzz::Reading::lines);
  const ut::BackupPids pids = listing.pids();
  // What the stop would signal: the first id when it is above 0, the second
  // when it is above 0 and another process.
  if (pids.first <= 0) return 0;
  FUZZ_CHECK(pids.second > 0);
  return 0;
}
