#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/stats.h"
#include "quarn.h"
#include "support/fixture.h"

namespace {

using quarn::test::Fixture;

constexpr const char* kRootOnly = "rootfs / rootfs rw 0 0\n";
constexpr const char* kOneShare =
    "rootfs / rootfs rw 0 0\n"
    "proc /proc proc rw,nosuid,nodev,noexec 0 0\n"
    "/dev/sdb1 /mnt/USB/share1 vfat rw,relatime 0 0\n";

struct QueryCase {
  const char* mtab;  // nullptr: no /etc/mtab at all
  const char* arg;
  int mount_exist;   // Check_Storage_Mount_Exist
  int mounts_ok;     // Check_Mounts_OK
};

TEST(MountQueries, SubstringOnDevicesAndExactDeviceOrDirectory) {
  const QueryCase cases[] = {
      // rootfs is passed over whole, its directory included
      {kRootOnly, "root", 0, -1},
      {kRootOnly, "/", 0, -1},
      {"rootfs / rootfs rw 0 0\n/dev/root / ext4 rw 0 0\n", "/", 1, 0},
      {kOneShare, "sdb", 1, -1},
      {kOneShare, "sdb1", 1, -1},
      {kOneShare, "/dev/sdb1", 1, 0},
      {kOneShare, "/mnt/USB/share1", 0, 0},
      {kOneShare, "sdc", 0, -1},
      {kOneShare, "", 0, -1},
      {kOneShare, "/mnt/USB", 0, -1},  // a directory is compared whole
      // the disk name is a plain substring: another disk's partition hits
      {"/dev/sdba1 /mnt/USB/x vfat rw 0 0\n", "sdb", 1, -1},
      // the hit is not the last entry
      {"/dev/sdb1 /mnt/USB/a vfat rw 0 0\n/dev/sda1 / ext4 rw 0 0\n", "sdb", 1, -1},
      // getmntent decodes \040: the directory is compared as the system knows it
      {"/dev/sdc1 /mnt/USB/My\\040Disk vfat rw 0 0\n", "/mnt/USB/My Disk", 0, 0},
      {nullptr, "sdb", 0, -1},
      {nullptr, "/", 0, -1},
  };
  for (const auto& c : cases) {
    Fixture fx;
    if (c.mtab) fx.write("/etc/mtab", c.mtab);
    const std::string where = std::string(c.mtab ? c.mtab : "(no mtab)") + " arg=" + c.arg;
    EXPECT_EQ(Check_Storage_Mount_Exist(c.arg), c.mount_exist) << where;
    EXPECT_EQ(Check_Mounts_OK(c.arg), c.mounts_ok) << where;
  }
}

TEST(MountQueries, EmptyPatternDoesNotReadTheTable) {
  Fixture fx;
  fx.write("/etc/mtab", kOneShare);
  const auto before = quarn::platform::stats().files_opened;
  EXPECT_EQ(Check_Storage_Mount_Exist(""), 0);
  EXPECT_EQ(quarn::platform::stats().files_opened, before);
}

TEST(MountQueries, TheTableIsReadUnderTheRoot) {
  // The host's own /etc/mtab always lists mounts; an empty root lists none.
  Fixture fx;
  fx.write("/etc/mtab", "");
  EXPECT_EQ(Check_Storage_Mount_Exist("/"), 0);
  EXPECT_EQ(Check_Mounts_OK("/"), -1);
}

struct PathCase {
  const char* mtab;
  const char* name;
  const char* expected;  // what dst holds afterwards; "untouched" marks the sentinel
};

TEST(MountQueries, DevicePathIsTheFirstMatchingEntrysDirectory) {
  const PathCase cases[] = {
      {kOneShare, "/dev/sdb1", "/mnt/USB/share1"},
      {kOneShare, "sdb1", "untouched"},
      {kOneShare, "/dev/sdb", "untouched"},
      {"/dev/sdb1 /mnt/USB/first vfat rw 0 0\n/dev/sdb1 /mnt/USB/second vfat rw 0 0\n", "/dev/sdb1",
       "/mnt/USB/first"},
      // passed-over devices, even when mounted
      {kOneShare, "proc", "untouched"},
      {"/usr/local/tmp/image.cfs /usr/local/apps squashfs ro 0 0\n", "/usr/local/tmp/image.cfs", "untouched"},
      {"rootfs / rootfs rw 0 0\n", "rootfs", "/"},
      {"/dev/root / ext4 rw 0 0\n", "/", "untouched"},
      {"/dev/sdc1 /mnt/USB/My\\040Disk vfat rw 0 0\n", "/dev/sdc1", "/mnt/USB/My Disk"},
      {nullptr, "/dev/sdb1", "untouched"},
  };
  for (const auto& c : cases) {
    Fixture fx;
    if (c.mtab) fx.write("/etc/mtab", c.mtab);
    char dst[QUARN_MOUNT_DIR_LEN];
    std::memset(dst, 'x', sizeof dst);
    std::strcpy(dst, "untouched");
    Get_Device_Path(c.name, dst);
    EXPECT_STREQ(dst, c.expected) << (c.mtab ? c.mtab : "(no mtab)") << " name=" << c.name;
  }
}

}  // namespace
