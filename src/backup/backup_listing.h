// The process listing read to find a running USB backup copy: lines of ps
// that name a path under "/mnt/USB/USB", each beginning (after optional
// blanks) with the process id.
#pragma once

#include <cstddef>
#include <string_view>

namespace quarn::backup {

inline constexpr std::string_view kBackupPathMark = "/mnt/USB/USB";
// Of the first matching line, this many characters decide whether it is a
// copy ("cp").
inline constexpr std::size_t kBackupLineLen = 256;

struct BackupPids {
  int first = 0;   // 0 when not read
  int second = 0;  // 0 when not read
};

// Fed the listing's lines in order; takes the first two lines that name the
// backup path. The first must mention "cp" within its first 255 characters;
// the second, when it starts with an id above 0, gives the second id, which
// is otherwise the first again.
class BackupListing {
 public:
  // False once nothing more is needed.
  bool add_line(std::string_view line);
  BackupPids pids() const;

 private:
  int matched_ = 0;
  bool copy_ = false;
  BackupPids pids_;
};

// The decimal number at the start of the line after optional blanks and a
// sign, as "%d" reads it; 0 when there is none or it does not fit an int.
int leading_pid(std::string_view line);

}  // namespace quarn::backup
