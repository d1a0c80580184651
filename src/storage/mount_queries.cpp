// What is mounted, read afresh from /etc/mtab on every call.
#include <cstring>
#include <span>
#include <string_view>

#include "platform/mounts.h"
#include "quarn.h"
#include "storage/table_mounts.h"
#include "text/field.h"

namespace {

using quarn::text::c_text;

// The kernel's initial root shows as a pseudo entry that names no disk.
constexpr std::string_view kRootPseudoDevice = "rootfs";
// Entries that a device path can never name on the appliance: its image
// loop mount and the proc file system.
constexpr std::string_view kImageDevice = "/usr/local/tmp/image.cfs";
constexpr std::string_view kProcDevice = "proc";

}  // namespace

namespace quarn::storage {

void mounted_devices(std::span<const std::string_view> names, std::span<bool> mounted) {
  bool any_name = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    mounted[i] = false;
    any_name = any_name || !names[i].empty();
  }
  // An empty name is mounted nowhere, and asks nothing of the table.
  if (!any_name) return;
  quarn::platform::MountTable table;
  if (!table.ok()) return;
  while (const mntent* e = table.next()) {
    const std::string_view device = c_text(e->mnt_fsname);
    if (device == kRootPseudoDevice) continue;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!names[i].empty() && device.find(names[i]) != std::string_view::npos) mounted[i] = true;
    }
  }
  // A table that failed part way is taken as unreadable, not as one that
  // ended where it failed.
  if (table.failed())
    for (bool& m : mounted) m = false;
}

}  // namespace quarn::storage

extern "C" {

int Check_Storage_Mount_Exist(const char* pattern) {
  const std::string_view wanted = c_text(pattern);
  bool mounted = false;
  quarn::storage::mounted_devices(std::span(&wanted, 1), std::span(&mounted, 1));
  return mounted ? 1 : 0;
}

int Check_Mounts_OK(const char* name) {
  quarn::platform::MountTable table;
  if (!table.ok()) return -1;
  const std::string_view wanted = c_text(name);
  int answer = -1;
  while (const mntent* e = table.next()) {
    const std::string_view device = c_text(e->mnt_fsname);
    if (device == kRootPseudoDevice) continue;
    if (device == wanted || c_text(e->mnt_dir) == wanted) answer = 0;
  }
  return table.failed() ? -1 : answer;
}

void Get_Device_Path(const char* name, char* dst) {
  const std::string_view wanted = c_text(name);
  // "/" is a directory, never a device field worth a look.
  if (!dst || wanted == "/") return;
  quarn::platform::MountTable table;
  if (!table.ok()) return;
  while (const mntent* e = table.next()) {
    const std::string_view device = c_text(e->mnt_fsname);
    if (device == kImageDevice || device == kProcDevice) continue;
    if (device != wanted) continue;
    const std::string_view dir = c_text(e->mnt_dir);
    // A cut directory would name another place: leave dst as it was.
    if (dir.size() < QUARN_MOUNT_DIR_LEN) quarn::text::copy_into(std::span(dst, QUARN_MOUNT_DIR_LEN), dir);
    return;
  }
}

}  // extern "C"
