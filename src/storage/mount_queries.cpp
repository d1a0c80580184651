// What is mounted, read afresh from /etc/mtab on every call.
#include <algorithm>
#include <bit>
#include <cstdint>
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
namespace {

// The most names one read of the table looks for: a bit each in a mask.
constexpr std::size_t kNamesPerRead = 16;
using NameMask = std::uint16_t;

// Names looked for in devices, by their last character. A device is walked
// once, and at each of its characters only the names not met yet that could
// end in it are compared: a table holds a line per share, and comparing every
// disk's name at every line was most of what answering took.
class NameIndex {
 public:
  explicit NameIndex(std::span<const std::string_view> names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      // An empty name is mounted nowhere.
      if (names[i].empty()) continue;
      const NameMask bit = static_cast<NameMask>(1u << i);
      by_last_[bucket(names[i].back())] |= bit;
      wanted_ |= bit;
    }
    asked_ = wanted_;
  }

  // Whether names[i] of the index was met; an empty name never is.
  bool met(std::size_t i) const { return ((asked_ & ~wanted_) >> i & 1u) != 0; }
  bool all_met() const { return wanted_ == 0; }

  // Marks met every name of the index (names as given to it) that device holds.
  void look_in(std::span<const std::string_view> names, std::string_view device) {
    if (wanted_ == 0) return;
    // Devices come in runs that share their start (/dev/sdb1, /dev/sdb2):
    // a name inside the start a device shares with the last one walked was
    // met in that one, so the walk starts behind it.
    const std::size_t most = std::min(device.size(), last_len_);
    std::size_t same = 0;
    for (; most - same >= sizeof(std::uint64_t); same += sizeof(std::uint64_t)) {
      std::uint64_t a, b;
      std::memcpy(&a, device.data() + same, sizeof a);
      std::memcpy(&b, last_ + same, sizeof b);
      if (a != b) break;
    }
    while (same < most && device[same] == last_[same]) ++same;
    // What the two share is in place already.
    last_len_ = std::min(device.size(), kKept);
    if (same < last_len_) std::memcpy(last_ + same, device.data() + same, last_len_ - same);
    for (std::size_t end = same + 1; end <= device.size(); ++end) {
      for (NameMask c = by_last_[bucket(device[end - 1])] & wanted_; c != 0; c &= c - 1) {
        const int i = std::countr_zero(c);
        const std::string_view name = names[i];
        if (name.size() > end) continue;
        const std::string_view there = text::slice(device, end - name.size(), name.size());
        // Characters share buckets (a slash and an o do): the first one
        // tells most of those apart before a whole comparison.
        if (there[0] == name[0] && there == name) wanted_ &= static_cast<NameMask>(~(1u << i));
      }
    }
  }

 private:
  // A character's low five bits: each lower-case letter has a bucket of its
  // own, and the index stays small on the save's stack, the deepest of all.
  static constexpr std::size_t kBuckets = 32;
  static std::size_t bucket(char c) { return static_cast<unsigned char>(c) % kBuckets; }

  // The start of the last device walked.
  static constexpr std::size_t kKept = 32;
  char last_[kKept];
  std::size_t last_len_ = 0;

  NameMask asked_ = 0;
  NameMask wanted_ = 0;  // asked and not met yet
  NameMask by_last_[kBuckets] = {};
};

}  // namespace

void mounted_devices(std::span<const std::string_view> names, std::span<bool> mounted) {
  for (bool& m : mounted) m = false;
  // One read of the table for each group of names the index holds. A single
  // frame, with no helper's above it: the save's deepest chain runs through here.
  for (std::size_t first = 0; first < names.size(); first += kNamesPerRead) {
    const std::size_t n = std::min(kNamesPerRead, names.size() - first);
    const std::span<const std::string_view> group(names.data() + first, n);
    NameIndex index(group);
    // Names that are all empty ask nothing of the table.
    if (index.all_met()) continue;
    quarn::platform::MountTable table;
    std::string_view device;
    // Read to the end even once every name is met: a table that failed part
    // way is taken as unreadable, not as one that ended where it failed.
    while (table.next_device(device)) {
      if (device != kRootPseudoDevice) index.look_in(group, device);
    }
    if (!table.ok() || table.failed()) {
      for (bool& m : mounted) m = false;
      return;
    }
    for (std::size_t i = 0; i < n; ++i) mounted[first + i] = index.met(i);
  }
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
  mntent e{};
  while (table.next(e)) {
    const std::string_view device = c_text(e.mnt_fsname);
    if (device == kRootPseudoDevice) continue;
    if (device == wanted || c_text(e.mnt_dir) == wanted) answer = 0;
  }
  return table.failed() ? -1 : answer;
}

void Get_Device_Path(const char* name, char* dst) {
  const std::string_view wanted = c_text(name);
  // "/" is a directory, never a device field worth a look.
  if (!dst || wanted == "/") return;
  quarn::platform::MountTable table;
  if (!table.ok()) return;
  mntent e{};
  while (table.next(e)) {
    const std::string_view device = c_text(e.mnt_fsname);
    if (device == kImageDevice || device == kProcDevice) continue;
    if (device != wanted) continue;
    const std::string_view dir = c_text(e.mnt_dir);
    // A cut directory would name another place: leave dst as it was.
    if (dir.size() < QUARN_MOUNT_DIR_LEN) quarn::text::copy_into(std::span(dst, QUARN_MOUNT_DIR_LEN), dir);
    return;
  }
}

}  // extern "C"
