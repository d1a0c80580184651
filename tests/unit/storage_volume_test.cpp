#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "quarn.h"
#include "storage/blkid_line.h"
#include "support/fixture.h"
#include "support/volumes.h"

namespace {

using quarn::test::capture;
using quarn::test::Fixture;

// What blkid prints for /dev/sdb1, read as a label line and as a type line.
struct LineCase {
  const char* line;
  const char* label;
  const char* type;
};

TEST(BlkidLine, LabelAndTypeAreTheValuesOfTheirOwnPairs) {
  const LineCase cases[] = {
      {"/dev/sdb1: LABEL=\"MYDISK\"\n", "MYDISK", "unknown"},
      {"/dev/sdb1: LABEL=\"My Disk 2\"\n", "My Disk 2", "unknown"},
      {"/dev/sdb1: LABEL=\"\"\n", "", "unknown"},  // an empty label is not a missing one
      {"", "N/A", "unknown"},                      // blkid printed nothing
      {"\n", "N/A", "unknown"},
      {"/dev/sdb1: LABEL=\"a&b\"\n", "a&b", "unknown"},
      // bytes of UTF-8 as blkid writes them (M- notation), taken as they stand
      {"/dev/sdb1: LABEL=\"cafM-CM-)\"\n", "cafM-CM-)", "unknown"},
      {"/dev/sdb1: LABEL=\"My:Disk\"\n", "N/A", "unknown"},
      // an escaped quote or backslash is unusable in a label
      {"/dev/sdb1: LABEL=\"say \\\"hi\\\"\"\n", "N/A", "unknown"},
      {"/dev/sdb1: SEC_TYPE=\"msdos\" LABEL_FATBOOT=\"F\" LABEL=\"X\" UUID=\"B1AB-0945\" BLOCK_SIZE=\"512\" "
       "TYPE=\"vfat\"\n",
       "X", "vfat"},
      {"/dev/sdb1: LABEL=\"x\" UUID=\"8213\" BLOCK_SIZE=\"1024\" TYPE=\"ext4\"\n", "x", "ext4"},
      // a label holding what looks like a pair never decides the type
      {"/dev/sdb1: LABEL=\"a TYPE=_ntfs\" UUID=\"1\" TYPE=\"ext4\"\n", "a TYPE=_ntfs", "ext4"},
      {"/dev/sdb1: LABEL=\"a\\\" TYPE=\\\"ntfs\" TYPE=\"ext4\"\n", "N/A", "ext4"},
      {"/dev/sdb1: LABEL=\"a\\\\\" TYPE=\"ext4\"\n", "N/A", "ext4"},
      {"/dev/sdb1: PTUUID=\"0ea2ecad\" PTTYPE=\"dos\"\n", "N/A", "unknown"},
      {"/dev/sdb1: PARTLABEL=\"TYPE=\\\"x\\\"\" PTTYPE=\"gpt\"\n", "N/A", "unknown"},
      {"/dev/sdb1: TYPE=\"ext4\" TYPE=\"vfat\"\n", "N/A", "ext4"},
      {"/dev/sdb1: TYPE=\"\"\n", "N/A", ""},
      // a line cut short keeps the pairs before the cut
      {"/dev/sdb1: TYPE=\"ext4\" UUID=\"12", "N/A", "ext4"},
      {"/dev/sdb1: LABEL=\"half\n", "N/A", "unknown"},
      {"/dev/sdb1: TYPE=\"ntfs\n", "N/A", "unknown"},
      {"/dev/sdb1: TYPE=", "N/A", "unknown"},
      {"/dev/sdb1: TYPE=\"", "N/A", "unknown"},
      // text that is no pair hides what follows it
      {"/dev/sdb1: junk TYPE=\"ext4\" LABEL=\"X\"\n", "N/A", "unknown"},
      {"/dev/sdb1: UUID=\"1\"  TYPE=\"ext4\"\n", "N/A", "unknown"},
      {"/dev/sdb1: UUID=\"1\"TYPE=\"ext4\"\n", "N/A", "unknown"},
      {"/dev/sdb1: TYPE=\"a\\xb\" LABEL=\"X\"\n", "X", "unknown"},
      // byte 0x1C prints as ^\, which then stands before the closing quote
      {"/dev/sdb1: LABEL_FATBOOT=\"a^\\\" LABEL=\"X\" TYPE=\"vfat\"\n", "X", "vfat"},
      {"/dev/sdb1: LABEL=\"a^\\\" TYPE=\"vfat\"\n", "N/A", "vfat"},
      {"/dev/sdb1: TYPE=\"a\\\"b\"\n", "N/A", "unknown"},  // never a quote in a type
      {"/dev/sdb1: TYPE=\"a\"b\"\n", "N/A", "unknown"},
      // the line must be about the device asked for
      {"TYPE=\"vfat\" LABEL=\"X\"\n", "N/A", "unknown"},
      {"/dev/sdc1: TYPE=\"vfat\" LABEL=\"X\"\n", "N/A", "unknown"},
      {"/dev/sdb11: TYPE=\"vfat\" LABEL=\"X\"\n", "N/A", "unknown"},
      {"/dev/sdb1:TYPE=\"vfat\" LABEL=\"X\"\n", "N/A", "unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quarn::storage::label_text(c.line, "/dev/sdb1"), c.label) << c.line;
    EXPECT_EQ(quarn::storage::fs_type_text(c.line, "/dev/sdb1"), c.type) << c.line;
    // One reading for both keys finds what one reading per key finds.
    const auto pairs = quarn::storage::blkid_pairs(c.line, "/dev/sdb1");
    if (!pairs) continue;
    const std::string_view keys[] = {"TYPE", "LABEL"};
    std::optional<std::string_view> both[2];
    quarn::storage::blkid_values(*pairs, keys, both);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(both[k], quarn::storage::blkid_value(*pairs, keys[k])) << keys[k] << " in " << c.line;
  }
  for (char bad : std::string("/:*?<>|")) {
    const std::string line = std::string("/dev/sdb1: LABEL=\"a") + bad + "b\"\n";
    EXPECT_EQ(quarn::storage::label_text(line, "/dev/sdb1"), "N/A") << line;
  }
}

// A disk image holding only a DOS partition table with one Linux partition.
std::string dos_partition_table(std::size_t size) {
  std::string disk(size, '\0');
  const unsigned char signature[] = {0x78, 0x56, 0x34, 0x12};
  const unsigned char entry[16] = {0, 0x20, 0x21, 0, 0x83, 0, 0, 0, 0x00, 0x08, 0, 0, 0x00, 0x10, 0, 0};
  std::memcpy(&disk[440], signature, sizeof signature);
  std::memcpy(&disk[446], entry, sizeof entry);  // starts at sector 2048, 4096 sectors
  disk[510] = '\x55';
  disk[511] = '\xAA';
  return disk;
}

// Small real file systems at the root's /dev paths, probed by the machine's blkid.
class VolumeProbe : public testing::Test {
 protected:
  void SetUp() override {
    quarn::test::reset_table();
    // blkid keeps a cache of what it probed; keep it inside the fixture.
    ::setenv("BLKID_FILE", fx.host_path("/blkid.tab").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("BLKID_FILE");
    dbg_flag = 0;
  }

  void shell(const std::string& command) const { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
  void vfat(const std::string& dev, const std::string& label) const { quarn::test::make_vfat(fx, dev, label); }
  void ext4(const std::string& dev, const std::string& label) const { quarn::test::make_ext4(fx, dev, label); }

  std::string label_of(const char* dev) const {
    char out[QUARN_TEXT_LEN];
    std::memset(out, 'x', sizeof out);
    LIB_Get_USB_LABEL(dev, out);
    return out;
  }
  std::string type_of(const char* path) const {
    char out[QUARN_FS_TYPE_LEN];
    std::memset(out, 'x', sizeof out);
    Get_Filesystem_Type(path, out);
    return out;
  }

  Fixture fx;
};

TEST_F(VolumeProbe, LabelsAndTypesOfRealFileSystems) {
  vfat("/dev/sdb1", "MYDISK");
  ext4("/dev/sdc1", "Tom & Jerry");
  ext4("/dev/sdd1", "My:Disk");
  ext4("/dev/sde1", "");
  ext4("/dev/sdh1", "a TYPE=_ntfs");
  shell("truncate -s 1M " + fx.host_path("/dev/sdf1"));  // nothing on it
  fx.write("/dev/sdg", dos_partition_table(4 << 20));
  struct Case {
    const char* dev;
    const char* path;
    const char* label;
    const char* type;
  } const cases[] = {
      {"sdb1", "/dev/sdb1", "MYDISK", "vfat"},  // SEC_TYPE comes first on FAT
      {"sdc1", "/dev/sdc1", "Tom & Jerry", "ext4"},
      {"sdd1", "/dev/sdd1", "N/A", "ext4"},
      {"sde1", "/dev/sde1", "N/A", "ext4"},     // no label: blkid prints nothing
      {"sdf1", "/dev/sdf1", "N/A", "unknown"},
      {"sdg", "/dev/sdg", "N/A", "unknown"},    // a partition table only: PTTYPE
      {"sdz1", "/dev/sdz1", "N/A", "unknown"},  // no such device
      {"sdh1", "/dev/sdh1", "a TYPE=_ntfs", "ext4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(label_of(c.dev), c.label) << c.dev;
    EXPECT_EQ(type_of(c.path), c.type) << c.path;
  }
}

TEST_F(VolumeProbe, TracesWhatItFound) {
  vfat("/dev/sdb1", "MYDISK");
  dbg_flag = 1;
  const auto o = capture([&] {
    label_of("sdb1");
    type_of("/dev/sdb1");
  });
  EXPECT_NE(o.err.find("] label=MYDISK\n"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("] /dev/sdb1 fs=vfat\n"), std::string::npos) << o.err;
}

TEST_F(VolumeProbe, ToolGetsOnePathArgumentUnderTheRootAndNoShell) {
  fx.fake_tool_printing("blkid", "");
  const std::string marker = fx.host_path("/pwned");
  const std::string hostile[] = {
      "sdb1; touch " + marker,
      "sdb1$(touch " + marker + ")",
      "sdb1`touch " + marker + "`",
      "sdb1 | touch " + marker,
      "sdb1' && touch '" + marker,
  };
  for (const auto& dev : hostile) {
    EXPECT_EQ(label_of(dev.c_str()), "N/A");
    EXPECT_EQ(type_of(("/dev/" + dev).c_str()), "unknown");
  }
  EXPECT_FALSE(fx.exists("/pwned"));
  // Each name holds a '/', so it is no kernel name: the label probe runs
  // nothing for it, and the type probe gets the path as one argument.
  const auto calls = fx.calls("blkid");
  ASSERT_EQ(calls.size(), std::size(hostile));
  for (std::size_t i = 0; i < std::size(hostile); ++i)
    EXPECT_EQ(calls[i], (std::vector<std::string>{fx.host_path("/dev/" + hostile[i])}));
  EXPECT_EQ(label_of("sdb1;$(x)`y`|&"), "N/A");
  EXPECT_EQ(fx.calls("blkid").back(), (std::vector<std::string>{"-s", "LABEL", fx.host_path("/dev/sdb1;$(x)`y`|&")}));
}

TEST_F(VolumeProbe, TypeOfATextThatIsNoPathRunsNothing) {
  fx.fake_tool_printing("blkid", fx.host_path("/dev/sdb1") + ": TYPE=\"vfat\"\n");
  for (const char* text : {"-c/etc/passwd", "--help", "sdb1", ""}) EXPECT_EQ(type_of(text), "unknown") << text;
  EXPECT_TRUE(fx.calls("blkid").empty());
  EXPECT_EQ(type_of("/dev/sdb1"), "vfat");
}

TEST_F(VolumeProbe, OnlyTheFirstLineCounts) {
  // blkid prints one line per device; a second line is never read.
  const std::string dev = fx.host_path("/dev/sdb1");
  fx.fake_tool_printing("blkid", dev + ": LABEL=\"1\"\n" + dev + ": LABEL=\"X\" TYPE=\"vfat\"\n");
  EXPECT_EQ(type_of("/dev/sdb1"), "unknown");
  EXPECT_EQ(label_of("sdb1"), "1");
}

TEST_F(VolumeProbe, ToolThatCannotStartGivesTheDefaults) {
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  ::setenv("PATH", fx.bin_dir().c_str(), 1);  // no blkid there
  const std::string label = label_of("sdb1");
  const std::string type = type_of("/dev/sdb1");
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(label, "N/A");
  EXPECT_EQ(type, "unknown");
}

TEST_F(VolumeProbe, LongValuesAreCutInsideTheirFields) {
  const std::string dev = fx.host_path("/dev/sdb1");
  const std::string head = dev + ": LABEL=\"";
  const std::string longest(quarn::storage::kBlkidLineLen - 1 - head.size() - 1, 'L');
  fx.fake_tool_printing("blkid", head + longest + "\"\n");
  EXPECT_EQ(label_of("sdb1"), std::string(QUARN_TEXT_LEN - 1, 'L'));
  fx.fake_tool_printing("blkid", dev + ": TYPE=\"" + std::string(40, 't') + "\"\n");
  EXPECT_EQ(type_of("/dev/sdb1"), std::string(QUARN_FS_TYPE_LEN - 1, 't'));
  // Past 255 characters the line is cut: the closing quote is never seen.
  fx.fake_tool_printing("blkid", head + longest + "LL\"\n");
  EXPECT_EQ(label_of("sdb1"), "N/A");
  fx.fake_tool_printing("blkid", dev + ": UUID=\"" + std::string(240, 'u') + "\" TYPE=\"vfat\"\n");
  EXPECT_EQ(type_of("/dev/sdb1"), "unknown");
}

}  // namespace
