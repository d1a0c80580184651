#include "text/field.h"
#include "util/backup_listing.h"

#include <cctype>
#include <climits>

namespace quarn::util {

int leading_pid(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  long long value = 0;
  bool digits = false;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    value = value * 10 + (line[i] - '0');
    if (value > INT_MAX) return 0;
    digits = true;
  }
  if (!digits) return 0;
  return static_cast<int>(negative ? -value : value);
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

}  // namespace quarn::util
