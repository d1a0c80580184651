#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/stats.h"
#include "quarn.h"
#include "storage/table_mounts.h"
#include "support/fixture.h"
#include "support/read_fault.h"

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

// Scans ask about all their disks in one read of the table; each answer is
// the one a query of its own gives.
TEST(MountQueries, OneReadAnswersEveryName) {
  const std::vector<std::string_view> names = {"sdb", "", "sdc", "sdd", "sdb1", "root", "sdba", "sda"};
  struct Case {
    const char* mtab;  // nullptr: no /etc/mtab at all
    std::vector<bool> mounted;
  } const cases[] = {
      {kRootOnly, {false, false, false, false, false, false, false, false}},
      {kOneShare, {true, false, false, false, true, false, false, false}},
      {"rootfs / rootfs rw 0 0\n/dev/sdba1 /mnt/USB/x vfat rw 0 0\n/dev/sdd2 /mnt/USB/USB3_d2 ntfs rw 0 0\n",
       {true, false, false, true, false, false, true, false}},
      // only entries' devices count, wherever in them a name starts; \142 is
      // no escape of the table, so it does not stand for a b
      {"#/dev/sdc1 /c vfat rw 0 0\n  /dev/sd\\142a /mnt/sdd vfat rw 0 0\nxsdsdb1 / x\nsd /\n",
       {true, false, false, false, true, false, false, false}},
      {"sdsdda /\n", {false, false, false, true, false, false, false, false}},
      // a name that starts in what a device shares with the one before
      {"/dev/sdb /x vfat rw 0 0\n/dev/sdba /y vfat rw 0 0\n", {true, false, false, false, false, false, true, false}},
      {"/dev/disk/by-label/a-very-long-label-sdc /x\n/dev/disk/by-label/a-very-long-label-sdd1 /y\n",
       {false, false, true, true, false, false, false, false}},
      {nullptr, {false, false, false, false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    Fixture fx;
    if (c.mtab) fx.write("/etc/mtab", c.mtab);
    bool mounted[8];
    quarn::storage::mounted_devices(names, mounted);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string name(names[i]);
      EXPECT_EQ(mounted[i], c.mounted[i]) << (c.mtab ? c.mtab : "(no mtab)") << " name=" << name;
      EXPECT_EQ(Check_Storage_Mount_Exist(name.c_str()), c.mounted[i] ? 1 : 0) << name;
    }
  }
}

// More names than one read of the table looks for are answered all the same.
TEST(MountQueries, ManyNamesAreAnsweredAsFew) {
  Fixture fx;
  fx.write("/etc/mtab", "/dev/sdb1 /mnt/USB/b vfat rw 0 0\n/dev/sdz2 /mnt/USB/z vfat rw 0 0\n");
  std::vector<std::string> text;
  for (char c = 'a'; c <= 'z'; ++c) text.push_back(std::string("sd") + c);
  const std::vector<std::string_view> names(text.begin(), text.end());
  bool mounted[26];
  quarn::storage::mounted_devices(names, mounted);
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(mounted[i], names[i] == "sdb" || names[i] == "sdz") << names[i];
}

// Whatever a table gave before it failed may have stopped anywhere, even when
// every name was already met in it.
TEST(MountQueries, TableThatFailsPartWayIsUnreadable) {
  Fixture fx;
  std::string mtab = "/dev/sdb1 /mnt/USB/USB1_b1 vfat rw 0 0\n";
  while (mtab.size() < 3 * 4096) mtab += "tmpfs /mnt/t tmpfs rw 0 0\n";
  fx.write("/etc/mtab", mtab);
  const std::string_view names[] = {"sdb"};
  bool mounted[1] = {true};
  quarn::test::ReadFault fault(fx.host_path("/etc/mtab"), 4096 + 100);
  quarn::storage::mounted_devices(names, mounted);
  EXPECT_FALSE(mounted[0]);
  EXPECT_EQ(Check_Storage_Mount_Exist("sdb"), 0);
  EXPECT_EQ(Check_Mounts_OK("/dev/sdb1"), -1);
  EXPECT_GT(fault.failures(), 0u);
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
