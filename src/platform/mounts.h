// The mount table, through the C library's mount-entry routines.
#pragma once

#include <mntent.h>
#include <string_view>

namespace quarn::platform {

class MountTable {
 public:
  // Opens /etc/mtab under the root.
  MountTable();
  ~MountTable();
  MountTable(const MountTable&) = delete;
  MountTable& operator=(const MountTable&) = delete;

  bool ok() const { return file_ != nullptr; }
  // Next entry, or nullptr at the end. Valid until the next call.
  const mntent* next();

 private:
  FILE* file_;
  mntent entry_{};
  char buf_[8192];
};

}  // namespace quarn::platform
