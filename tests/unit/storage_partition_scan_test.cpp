#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quarn.h"
#include "support/fixture.h"
#include "support/table_test.h"
#include "support/trace_lines.h"

namespace {

using quarn::test::capture;
using quarn::test::Fixture;

// /proc/partitions as the kernel prints it.
std::string partition_list(const std::vector<std::pair<unsigned long long, std::string>>& rows) {
  std::string text = "major minor  #blocks  name\n\n";
  int minor = 0;
  for (const auto& [blocks, name] : rows) {
    char line[128];
    std::snprintf(line, sizeof line, "%4d  %7d %10llu %s\n", 8, minor++, blocks, name.c_str());
    text += line;
  }
  return text;
}

bool all_zero(const void* p, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

class PartitionScan : public quarn::test::CleanTableTest {
 protected:
  void SetUp() override {
    CleanTableTest::SetUp();
    ::setenv("BLKID_FILE", fx.host_path("/blkid.tab").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("BLKID_FILE");
    CleanTableTest::TearDown();
  }

  void mount_dir(const std::string& abs, time_t mtime) const {
    fx.mkdir(abs);
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, fx.host_path(abs).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
};

TEST_F(PartitionScan, EntriesFollowTheKernelListWithTheDisksOwnLineFirst) {
  fx.write("/proc/partitions", partition_list({{488386584, "sda"},
                                               {488385536, "sda1"},
                                               {976762584, "sdb"},
                                               {1024, "sdb1"},
                                               {976657408, "sdb2"},
                                               {4096, "sdb3"}}));
  fx.write("/etc/shared_name", "Photos-1 = USB1_b1\nPhotos-2 = USB1_b2\n");
  ASSERT_EQ(std::system(("mkfs.vfat -C -n MYDISK " + fx.host_path("/dev/sdb1") + " 1024 >/dev/null").c_str()), 0);
  mount_dir("/mnt/USB/USB1_b1", 1700000001);
  std::strcpy(stor_info[0].map_dev, "sdb");
  std::strcpy(stor_info[1].map_dev, "sda");

  LIB_Scan_USB_Partition_Info();

  const DeviceRecord& disk = stor_info[0];
  EXPECT_STREQ(disk.share_base, "Photos");
  EXPECT_TRUE(all_zero(&disk.partitions[0], sizeof(PartitionRecord)));  // sdb itself is not shared
  const PartitionRecord& p1 = disk.partitions[1];
  EXPECT_STREQ(p1.part_dev, "sdb1");
  EXPECT_STREQ(p1.share_name, "Photos-1");
  EXPECT_STREQ(p1.base_path, "/mnt/USB/USB1_b1");
  EXPECT_STREQ(p1.mounted_date, "1700000001");
  EXPECT_STREQ(p1.label, "MYDISK");
  EXPECT_STREQ(p1.fs_type, "vfat");
  EXPECT_EQ(p1.size, 1024u);
  const PartitionRecord& p2 = disk.partitions[2];
  EXPECT_STREQ(p2.part_dev, "sdb2");
  EXPECT_STREQ(p2.share_name, "Photos-2");
  EXPECT_STREQ(p2.base_path, "/mnt/USB/USB1_b2");
  EXPECT_STREQ(p2.mounted_date, "");  // not mounted: no directory
  EXPECT_STREQ(p2.label, "N/A");
  EXPECT_STREQ(p2.fs_type, "unknown");
  EXPECT_EQ(p2.size, 976657408u);
  EXPECT_TRUE(all_zero(&disk.partitions[3], sizeof(PartitionRecord) * (MAX_PARTITIONS - 3)));
  // sda has no share line: nothing of it changes
  EXPECT_TRUE(all_zero(stor_info[1].partitions, sizeof stor_info[1].partitions));
  EXPECT_STREQ(stor_info[1].share_base, "");
}

// A row is a row of every disk whose name it holds anywhere, once however
// often it holds it: the entries of each disk count those rows.
TEST_F(PartitionScan, ARowBelongsToEachDiskItsNameHolds) {
  fx.write("/proc/partitions", partition_list({{100, "sdb"},
                                               {101, "sdb1"},
                                               {200, "sdba"},
                                               {201, "sdba1"},
                                               {300, "sdbsdb"},
                                               {102, "sdb2"},
                                               {400, "xsda"}}));
  fx.write("/etc/shared_name", "A-1 = USB1_ba1\nB-2 = USB1_b2\n");
  std::strcpy(stor_info[0].map_dev, "sdb");
  std::strcpy(stor_info[1].map_dev, "sdba");
  LIB_Scan_USB_Partition_Info();
  EXPECT_STREQ(stor_info[0].partitions[3].part_dev, "sdba1");
  EXPECT_EQ(stor_info[0].partitions[3].size, 201u);
  EXPECT_STREQ(stor_info[0].partitions[5].part_dev, "sdb2");
  EXPECT_EQ(stor_info[0].partitions[5].size, 102u);
  EXPECT_TRUE(all_zero(&stor_info[0].partitions[6], sizeof(PartitionRecord)));
  EXPECT_STREQ(stor_info[1].partitions[1].part_dev, "sdba1");
  EXPECT_STREQ(stor_info[1].partitions[1].share_name, "A-1");
  EXPECT_TRUE(all_zero(&stor_info[1].partitions[2], sizeof(PartitionRecord)));
}

TEST_F(PartitionScan, BaseShareNameComesFromTheFirstSharedLine) {
  struct Case {
    std::vector<std::string> names;
    const char* shares;
    const char* old_base;
    const char* base;
    int filled;  // entry that holds the first share line
  } const cases[] = {
      {{"sdb"}, "Backup = USB1_b\n", "", "Backup", 0},
      {{"sdb", "sdb1", "sdb2"}, "Plain = USB1_b1\nMedia-2 = USB1_b2\n", "", "Media", 1},
      {{"sdb", "sdb1"}, "My-Photos-1 = USB1_b1\n", "", "My-Photos", 1},
      {{"sdb", "sdb1", "sdb2"}, "Second-2 = USB1_b2\nFirst-1 = USB1_b1\n", "", "First", 1},
      {{"sdb", "sdb1"}, "Photos-1 = USB1_b1\n", "Kept", "Kept", 1},
      // only lines whose mount name has USB are share lines; the first that fits wins
      {{"sdb", "sdb1"}, "Disk-1 = DSK1_b1\nOther-1 = USB2_b1\nLater-1 = USB3_b1\n", "", "Other", 1},
      // a disk name is a substring: sdba1 is an entry of sdb
      {{"sdb", "sdba", "sdba1"}, "Odd-1 = USB1_ba1\n", "", "Odd", 2},
  };
  for (const auto& c : cases) {
    quarn::test::reset_table();
    std::vector<std::pair<unsigned long long, std::string>> rows;
    for (const auto& n : c.names) rows.emplace_back(2048, n);
    fx.write("/proc/partitions", partition_list(rows));
    fx.write("/etc/shared_name", c.shares);
    std::strcpy(stor_info[0].map_dev, "sdb");
    std::strcpy(stor_info[0].share_base, c.old_base);
    LIB_Scan_USB_Partition_Info();
    EXPECT_STREQ(stor_info[0].share_base, c.base) << c.shares;
    EXPECT_EQ(stor_info[0].partitions[c.filled].size, 2048u) << c.shares;
    EXPECT_NE(stor_info[0].partitions[c.filled].share_name[0], '\0') << c.shares;
  }
}

TEST_F(PartitionScan, ShareListIsReadInPiecesOfSixtyThreeCharacters) {
  fx.write("/proc/partitions", partition_list({{2048, "sdb"}, {2048, "sdb1"}}));
  // One physical line: its second piece is a share line of its own.
  fx.write("/etc/shared_name", std::string(63, 'z') + "Photos-1 = USB1_b1\n");
  std::strcpy(stor_info[0].map_dev, "sdb");
  LIB_Scan_USB_Partition_Info();
  EXPECT_STREQ(stor_info[0].partitions[1].share_name, "Photos-1");
}

TEST_F(PartitionScan, AtMostOneHundredTwentyEightLinesPerDisk) {
  std::vector<std::pair<unsigned long long, std::string>> rows = {{1000, "sda"}, {2048, "sdb"}};
  std::string shares;
  for (int i = 1; i <= 130; ++i) rows.emplace_back(2048 + i, "sdb" + std::to_string(i));
  for (int i : {1, 127, 128, 129}) shares += "S-" + std::to_string(i) + " = USB1_b" + std::to_string(i) + "\n";
  fx.write("/proc/partitions", partition_list(rows));
  fx.write("/etc/shared_name", shares);
  std::strcpy(stor_info[0].map_dev, "sdb");
  LIB_Scan_USB_Partition_Info();
  EXPECT_STREQ(stor_info[0].partitions[1].part_dev, "sdb1");
  EXPECT_STREQ(stor_info[0].partitions[127].part_dev, "sdb127");
  EXPECT_EQ(stor_info[0].partitions[127].size, 2048u + 127);
  // sdb128 would be entry 128: there is none, and the next record stays clean.
  EXPECT_TRUE(all_zero(&stor_info[1], sizeof stor_info[1]));
}

// Rows are looked up in batches, one read of the share list each: every row
// still gets the first line that fits it, and the entries, tools and trace
// follow the kernel's rows, on a disk with rows for several batches.
TEST_F(PartitionScan, EachRowGetsItsFirstFittingLineInTheKernelsOrder) {
  std::vector<std::pair<unsigned long long, std::string>> rows = {{2048, "sdb"}};
  for (int p = 1; p <= 70; ++p) rows.emplace_back(1000 + p, "sdb" + std::to_string(p));
  rows.emplace_back(5000, "sdb4");  // listed twice: entry 71 too
  std::string shares;
  for (int p = 70; p >= 1; --p) {
    if (p % 2 == 0) shares += "Disk-" + std::to_string(p) + " = USB1_b" + std::to_string(p) + "\n";
  }
  shares += "Late-2 = USB1_b2\nLate-69 = USB1_b69\n";  // sdb2 has its line already; sdb69 none before
  fx.write("/proc/partitions", partition_list(rows));
  fx.write("/etc/shared_name", shares);
  fx.fake_tool("blkid", "exit 2");
  std::strcpy(stor_info[0].map_dev, "sdb");
  dbg_flag = 1;
  const auto o = capture([] { LIB_Scan_USB_Partition_Info(); });

  const DeviceRecord& disk = stor_info[0];
  EXPECT_STREQ(disk.share_base, "Disk");
  std::vector<std::string> want_blkid = {"-c", "/dev/null"};
  std::string want_sizes;
  const auto shared = [&](int k, int p, unsigned long long size, const std::string& share) {
    const std::string dev = "sdb" + std::to_string(p);
    EXPECT_STREQ(disk.partitions[k].part_dev, dev.c_str()) << k;
    EXPECT_STREQ(disk.partitions[k].share_name, share.c_str()) << k;
    EXPECT_EQ(disk.partitions[k].size, size) << k;
    want_blkid.push_back(fx.host_path("/dev/" + dev));
    want_sizes += "partition_size=" + std::to_string(size) + "\n";
  };
  for (int p = 1; p <= 70; ++p) {
    if (p == 69) {
      shared(p, p, 1000 + p, "Late-69");
    } else if (p % 2 == 0) {
      shared(p, p, 1000 + p, "Disk-" + std::to_string(p));
    } else {
      EXPECT_TRUE(all_zero(&disk.partitions[p], sizeof(PartitionRecord))) << p;
    }
  }
  shared(71, 4, 5000, "Disk-4");
  // One start of blkid asks about every shared row, in the rows' order.
  EXPECT_EQ(fx.calls("blkid"), std::vector<std::vector<std::string>>{want_blkid});
  std::string sizes;
  for (const auto& line : quarn::test::trace_messages(o.err))
    if (line.starts_with("partition_size=")) sizes += line + "\n";
  EXPECT_EQ(sizes, want_sizes);
}

TEST_F(PartitionScan, RecordsWithoutADiskAndAMissingShareListChangeNothing) {
  fx.write("/proc/partitions", partition_list({{2048, "sdb"}, {2048, "sdb1"}}));
  fx.write("/etc/shared_name", "Photos-1 = USB1_b1\n");
  std::strcpy(stor_info[0].lock_state, "locked");  // no map_dev: an empty name is in every line
  std::strcpy(stor_info[1].map_dev, "sdb");
  LIB_Scan_USB_Partition_Info();
  EXPECT_TRUE(all_zero(stor_info[0].partitions, sizeof stor_info[0].partitions));
  EXPECT_STREQ(stor_info[0].share_base, "");
  EXPECT_STREQ(stor_info[1].partitions[1].share_name, "Photos-1");

  quarn::test::reset_table();
  fx.remove("/etc/shared_name");
  std::strcpy(stor_info[0].map_dev, "sdb");
  LIB_Scan_USB_Partition_Info();
  EXPECT_TRUE(all_zero(stor_info[0].partitions, sizeof stor_info[0].partitions));
  EXPECT_STREQ(stor_info[0].share_base, "");
}

TEST_F(PartitionScan, TracesTheScanAndEachSize) {
  fx.write("/proc/partitions", partition_list({{2048, "sdb"}, {102400, "sdb1"}}));
  fx.write("/etc/shared_name", "Photos-1 = USB1_b1\n");
  std::strcpy(stor_info[0].map_dev, "sdb");
  dbg_flag = 1;
  const auto o = capture([] { LIB_Scan_USB_Partition_Info(); });
  EXPECT_NE(o.err.find("] =====> LIB_Scan_USB_Partition_Info\n"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("] partition_size=102400\n"), std::string::npos) << o.err;
}

TEST(MountDate, ModificationTimeOfThePathItself) {
  Fixture fx;
  fx.mkdir("/mnt/USB/USB1_b1");
  fx.symlink("/mnt/USB/USB1_b1", "/mnt/USB/link");
  fx.mkdir("/mnt/USB/USB2_c1");
  const timespec dir_time[2] = {{1700000000, 0}, {1700000000, 0}};
  const timespec link_time[2] = {{1600000000, 0}, {1600000000, 0}};
  // Past 2038: a 32-bit time_t cannot hold it, and stat then fails outright.
  const timespec late_time[2] = {{2208988800, 0}, {2208988800, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, fx.host_path("/mnt/USB/USB1_b1").c_str(), dir_time, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, fx.host_path("/mnt/USB/USB2_c1").c_str(), late_time, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, fx.host_path("/mnt/USB/link").c_str(), link_time, AT_SYMLINK_NOFOLLOW), 0);
  struct Case {
    const char* path;
    const char* date;
  } const cases[] = {
      {"/mnt/USB/USB1_b1", "1700000000"},
      {"/mnt/USB/link", "1600000000"},  // the link, not what it points to
      {"/mnt/USB/USB2_c1", "2208988800"},  // 2040-01-01
      {"/mnt/USB/none", ""},
  };
  for (const auto& c : cases) {
    char out[QUARN_DATE_LEN];
    std::memset(out, 'x', sizeof out);
    Get_Mount_Date(c.path, out);
    EXPECT_STREQ(out, c.date) << c.path;
    EXPECT_TRUE(all_zero(out + std::strlen(c.date), sizeof out - std::strlen(c.date))) << c.path;
  }
  char out[QUARN_DATE_LEN];
  std::memset(out, 'x', sizeof out);
  Get_Mount_Date("", out);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(out[1], 'x');  // only the first byte is written
}

}  // namespace

// A device the one blkid start cannot answer for (its line longer than the
// batch reads, or no room left for its path) is asked by the two single
// calls, in its place in the order, so the records and trace stay the same.
class PartitionScanAlone : public PartitionScan {
 protected:
  static constexpr int kParts = 40;

  // kParts shared partitions of sdb, scanned with the root given; the blkid
  // calls made, and checks of the records and the trace against them.
  std::vector<std::vector<std::string>> scan(const std::string& root) {
    std::vector<std::pair<unsigned long long, std::string>> rows = {{2048, "sdb"}};
    std::string shares;
    for (int p = 1; p <= kParts; ++p) {
      rows.emplace_back(1000 + p, "sdb" + std::to_string(p));
      shares += "Disk-" + std::to_string(p) + " = USB1_b" + std::to_string(p) + "\n";
    }
    fx.write("/proc/partitions", partition_list(rows));
    fx.write("/etc/shared_name", shares);
    // sdb1's line in the batch is longer than the batch reads.
    fx.fake_tool("blkid",
                 "if [ \"$1\" = -c ]; then shift 2; for d; do case $d in"
                 " */sdb1) printf '%s: TYPE=\"%05000d\"\\n' \"$d\" 0 ;;"
                 " *) printf '%s: LABEL=\"B\" TYPE=\"vfat\"\\n' \"$d\" ;; esac; done;"
                 " elif [ \"$1\" = -s ]; then printf '%s: LABEL=\"ALONE\"\\n' \"$3\";"
                 " else printf '%s: TYPE=\"ext4\"\\n' \"$1\"; fi");
    ::setenv("QUARN_SYSROOT", root.c_str(), 1);
    std::strcpy(stor_info[0].map_dev, "sdb");
    dbg_flag = 1;
    const auto o = capture([] { LIB_Scan_USB_Partition_Info(); });
    dbg_flag = 0;
    ::setenv("QUARN_SYSROOT", fx.root().c_str(), 1);
    std::string trace;
    std::string want_trace;
    for (const auto& line : quarn::test::trace_messages(o.err))
      if (!line.starts_with("=====>")) trace += line + "\n";
    for (int p = 1; p <= kParts; ++p) {
      const PartitionRecord& e = stor_info[0].partitions[p];
      want_trace += "partition_size=" + std::to_string(1000 + p) + "\nlabel=" + e.label + "\n/dev/sdb" +
                    std::to_string(p) + " fs=" + e.fs_type + "\n";
    }
    EXPECT_EQ(trace, want_trace);
    return fx.calls("blkid");
  }
  static std::vector<std::string> batch_call(const std::string& root, int from, int to) {
    std::vector<std::string> call = {"-c", "/dev/null"};
    for (int p = from; p <= to; ++p) call.push_back(root + "/dev/sdb" + std::to_string(p));
    return call;
  }
  static void add_single_calls(std::vector<std::vector<std::string>>& calls, const std::string& root, int p) {
    const std::string dev = root + "/dev/sdb" + std::to_string(p);
    calls.push_back({"-s", "LABEL", dev});
    calls.push_back({dev});
  }
};

TEST_F(PartitionScanAlone, ALineTooLongForTheBatch) {
  const auto calls = scan(fx.root());
  std::vector<std::vector<std::string>> want = {batch_call(fx.root(), 1, kParts)};
  add_single_calls(want, fx.root(), 1);
  EXPECT_EQ(calls, want);
  for (int p = 1; p <= kParts; ++p) {
    EXPECT_STREQ(stor_info[0].partitions[p].label, p == 1 ? "ALONE" : "B") << p;
    EXPECT_STREQ(stor_info[0].partitions[p].fs_type, p == 1 ? "ext4" : "vfat") << p;
  }
}

TEST_F(PartitionScanAlone, NoRoomForMorePaths) {
  // Paths of about 4,000 characters: the batch holds 32 of them. Lines that
  // long hold neither label nor type in the 255 characters a single call
  // reads, and the batch says the same.
  std::string root = fx.root();
  while (root.size() < 4000) root += "/.";
  const auto calls = scan(root);
  ASSERT_FALSE(calls.empty());
  const int batched = static_cast<int>(calls[0].size()) - 2;
  EXPECT_GT(batched, 16);
  EXPECT_LT(batched, kParts);
  std::vector<std::vector<std::string>> want = {batch_call(root, 1, batched)};
  add_single_calls(want, root, 1);
  for (int p = batched + 1; p <= kParts; ++p) add_single_calls(want, root, p);
  EXPECT_EQ(calls, want);
  for (int p = 1; p <= kParts; ++p) {
    EXPECT_STREQ(stor_info[0].partitions[p].label, "N/A") << p;
    EXPECT_STREQ(stor_info[0].partitions[p].fs_type, "unknown") << p;
  }
}
