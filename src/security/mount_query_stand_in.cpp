// The mount query the lock-state scan needs, for builds that do not link the
// storage subsystem's mount queries. Weak: their definition replaces this one.
#include <cstring>

#include "platform/mounts.h"
#include "quarn.h"

extern "C" {

__attribute__((weak)) int Check_Storage_Mount_Exist(const char* pattern) {
  if (!pattern || pattern[0] == '\0') return 0;
  quarn::platform::MountTable table;
  if (!table.ok()) return 0;
  int found = 0;
  while (const mntent* entry = table.next()) {
    if (std::strcmp(entry->mnt_fsname, "rootfs") == 0) continue;
    if (std::strstr(entry->mnt_fsname, pattern)) found = 1;
  }
  return found;
}

}  // extern "C"
