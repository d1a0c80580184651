// The mount table, /etc/mtab, read as getmntent(3) reads it, through the
// platform's bounded reader: a table that is not a regular file, or that
// fails part way, is reported and never waited for.
#pragma once

#include <mntent.h>
#include <span>
#include <string_view>

#include "platform/files.h"

namespace quarn::platform {

// Splits one line of the table, in place, into the fields of entry, as
// getmntent does: words separated by blanks and tabs, the escapes \040 \011
// \012 \134 and \\ decoded, missing fields empty and missing numbers 0.
// False for a blank line or a comment, which are no entry.
bool parse_mount_line(std::span<char> line, mntent& entry);

// The first field alone, the device, as parse_mount_line gives it, without
// splitting the rest of the line: for a reader that asks only what is mounted.
bool parse_mount_device(std::span<char> line, std::string_view& device);

class MountTable {
 public:
  // Opens /etc/mtab under the root.
  MountTable() : file_("/etc/mtab") {}
  MountTable(const MountTable&) = delete;
  MountTable& operator=(const MountTable&) = delete;

  bool ok() const { return file_.ok(); }
  // A read failed: the entries given so far may stop anywhere.
  bool failed() const { return file_.failed(); }
  // Next entry, false at the end. Its texts are valid until the next call.
  bool next(mntent& entry);
  // The next entry's device alone; false at the end. Valid until the next call.
  bool next_device(std::string_view& device);

 private:
  TextFile file_;
  char buf_[8192];
};

}  // namespace quarn::platform
