#include "platform/mounts.h"

#include "platform/root.h"
#include "platform/stats.h"

namespace quarn::platform {

MountTable::MountTable() : file_(nullptr) {
  RootedPath p("/etc/mtab");
  if (!p.ok()) return;
  count_open();
  file_ = ::setmntent(p.c_str(), "re");
}

MountTable::~MountTable() {
  if (file_) ::endmntent(file_);
}

const mntent* MountTable::next() {
  if (!file_) return nullptr;
  return ::getmntent_r(file_, &entry_, buf_, sizeof buf_);
}

}  // namespace quarn::platform
