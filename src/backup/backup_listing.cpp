#include "text/field.h"
#include "backup/backup_listing.h"

#include <climits>

#include "text/scan_format.h"

namespace quarn::backup {

int leading_pid(std::string_view line) {
  int64_t value = 0;
  text::FormatScan(line).decimal(value);
  // An id that does not fit an int names no process: 0, as for none.
  return value > INT_MAX || value < -INT_MAX ? 0 : static_cast<int>(value);
}

bool BackupListing::add_line(std::string_view line) {
  if (matched_ >= 2 || line.find(kBackupPathMark) == std::string_view::npos) return matched_ < 2;
  if (matched_++ == 0) {
    copy_ = quarn::text::slice(line, 0, kBackupLineLen - 1).find("cp") != std::string_view::npos;
    if (copy_) pids_.first = leading_pid(line);
    return copy_;
  }
  const int next = leading_pid(line);
  pids_.second = next > 0 ? next : pids_.first;
  return false;
}

BackupPids BackupListing::pids() const {
  if (!copy_) return {};
  BackupPids result = pids_;
  if (matched_ < 2) result.second = result.first;
  return result;
}

}  // namespace quarn::backup
