#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/lines.h"
#include "quarn.h"
#include "storage/volume_batch.h"
#include "support/fixture.h"
#include "support/volumes.h"

namespace {

namespace st = quarn::storage;
using quarn::test::Fixture;

// The two fields of one partition, filled with a pattern first so that
// every byte either path writes, or leaves, shows.
struct Fields {
  Fields() {
    std::memset(label, 'x', sizeof label);
    std::memset(type, 'x', sizeof type);
  }
  bool operator==(const Fields& o) const {
    return std::memcmp(label, o.label, sizeof label) == 0 && std::memcmp(type, o.type, sizeof type) == 0;
  }
  char label[QUARN_TEXT_LEN];
  char type[QUARN_FS_TYPE_LEN];
};

std::ostream& operator<<(std::ostream& os, const Fields& f) {
  return os << "label '" << std::string(f.label, strnlen(f.label, sizeof f.label)) << "' type '"
            << std::string(f.type, strnlen(f.type, sizeof f.type)) << "'";
}

// The batch kept static, as the scan keeps its own.
st::VolumeBatch batch;

// Answers of the two single calls per partition, as the scan once made them.
std::vector<Fields> single_answers(const std::vector<std::string>& names) {
  std::vector<Fields> out(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    LIB_Get_USB_LABEL(names[i].c_str(), out[i].label);
    Get_Filesystem_Type(("/dev/" + names[i]).c_str(), out[i].type);
  }
  return out;
}

// The batch's answers, and the single calls for the devices it leaves to
// them, as the scan makes them; alone names those devices.
std::vector<Fields> batch_answers(const std::vector<std::string>& names, std::string* alone = nullptr) {
  std::vector<Fields> out(names.size());
  batch.clear();
  for (std::size_t i = 0; i < names.size(); ++i) batch.add(names[i], out[i].label, out[i].type);
  batch.run();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!batch.alone(i)) continue;
    if (alone) *alone += names[i] + " ";
    LIB_Get_USB_LABEL(names[i].c_str(), out[i].label);
    Get_Filesystem_Type(("/dev/" + names[i]).c_str(), out[i].type);
  }
  return out;
}

class VolumeBatch : public testing::Test {
 protected:
  void SetUp() override { ::setenv("BLKID_FILE", fx.host_path("/blkid.tab").c_str(), 1); }
  void TearDown() override {
    ::unsetenv("BLKID_FILE");
    ::setenv("QUARN_SYSROOT", fx.root().c_str(), 1);
  }
  Fixture fx;
};

// The machine's blkid on real images: the one start's answers are those of
// the two calls per partition, byte for byte, with device paths of every
// length around the 255 characters the single calls read of a line.
TEST_F(VolumeBatch, AnswersEqualTheSingleCallsOnRealImages) {
  using quarn::test::make_ext4;
  using quarn::test::make_vfat;
  make_vfat(fx, "/dev/sdb1", "MYDISK");
  make_vfat(fx, "/dev/sdb2", "");
  make_ext4(fx, "/dev/sdb3", "say \"hi\"");
  make_ext4(fx, "/dev/sdb4", "back\\slash");
  make_ext4(fx, "/dev/sdb5", "My Disk 2");
  make_ext4(fx, "/dev/sdb6", "caf\xc3\xa9 \xc3\xa9t\xc3\xa9 \xc3\xa9");
  make_ext4(fx, "/dev/sdb7", "");
  make_ext4(fx, "/dev/sdb8", "a TYPE=_ntfs");
  make_ext4(fx, "/dev/sdc", "WHOLE");  // a file system on the whole disk
  make_vfat(fx, "/dev/sdd1", "FAT");
  // a control byte that prints as ^\ right before an escaped quote
  make_ext4(fx, "/dev/sdd2", "a\x1c\" x\xa2");
  ASSERT_EQ(std::system(("truncate -s 1M " + fx.host_path("/dev/sdb9")).c_str()), 0);  // nothing on it
  const std::vector<std::string> names = {"sdb1", "sdb2", "sdb3", "sdb4", "sdb5", "sdb6",
                                          "sdb7", "sdb8", "sdc",  "sdb9", "sdz1", "a/b", "sdd1", "sdd2"};
  const std::string root = fx.root();
  // Past the root the paths still name the same files: "/." steps in place.
  for (const std::size_t pad : {0, 120, 190, 200, 206, 212, 218, 224, 232, 240, 250, 300}) {
    std::string padded = root;
    while (padded.size() < root.size() + pad) padded += "/.";
    ::setenv("QUARN_SYSROOT", padded.c_str(), 1);
    const auto single = single_answers(names);
    std::string alone;
    const auto batched = batch_answers(names, &alone);
    // blkid's line for sdd2 holds ^\ (its control byte), which leaves open
    // where its pairs end: only the single calls can say.
    EXPECT_EQ(alone, "sdd2 ");
    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(batched[i], single[i]) << names[i] << " with a root of " << padded.size() << " characters";
  }
  // What both say, so that a fault common to both shows too.
  ::setenv("QUARN_SYSROOT", root.c_str(), 1);
  const auto a = batch_answers(names);
  const char* const want[][2] = {{"MYDISK", "vfat"},   {"N/A", "vfat"},       {"N/A", "ext4"},
                                 {"N/A", "ext4"},      {"My Disk 2", "ext4"}, {"cafM-CM-) M-CM-)tM-CM-) M-CM-)", "ext4"},
                                 {"N/A", "ext4"},      {"a TYPE=_ntfs", "ext4"}, {"WHOLE", "ext4"},
                                 {"N/A", "unknown"},   {"N/A", "unknown"},    {"N/A", "unknown"},
                                 {"FAT", "vfat"},      {"N/A", "ext4"}};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_STREQ(a[i].label, want[i][0]) << names[i];
    EXPECT_STREQ(a[i].type, want[i][1]) << names[i];
  }
}

// The batch's output as a file the reader reads.
class Output {
 public:
  explicit Output(const std::string& text) : fd_(::memfd_create("blkid-output", 0)) {
    EXPECT_EQ(::write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::lseek(fd_, 0, SEEK_SET);
  }
  ~Output() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

TEST_F(VolumeBatch, EachLineGoesToTheDeviceItNames) {
  const std::string d = fx.root() + "/dev/";
  const std::vector<std::string> names = {"sdb1", "sdb11", "sdb2", "sdb3", "sdb1"};
  std::vector<Fields> got(names.size());
  batch.clear();
  for (std::size_t i = 0; i < names.size(); ++i) batch.add(names[i], got[i].label, got[i].type);
  const std::string text = d + "sdb11: LABEL=\"ELEVEN\" TYPE=\"ext4\"\n" +  // out of order
                           d + "sdb1: LABEL=\"ONE\" TYPE=\"vfat\"\n" +
                           "/dev/sdb2: LABEL=\"OTHER\" TYPE=\"ntfs\"\n" +   // names no device asked about
                           d + "sdb1: LABEL=\"ONE\" TYPE=\"vfat\"\n" +      // a device given twice is printed twice
                           d + "sdb3: TYPE=\"" + std::string(5000, 't') + "\"\n";
  Output out(text);
  quarn::platform::LineReader lines(out.fd());
  batch.take_output(lines);
  const struct {
    const char* label;
    const char* type;
    bool alone;
  } want[] = {{"ONE", "vfat", false}, {"ELEVEN", "ext4", false}, {"x", "x", false}, {"x", "x", true},
              {"ONE", "vfat", false}};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(batch.alone(i), want[i].alone) << i;
    if (want[i].label[0] == 'x') {
      // Untouched by the reader: run() gives the defaults, the single calls
      // answer a device whose line was too long for the batch.
      EXPECT_EQ(got[i], Fields()) << i;
    } else {
      EXPECT_STREQ(got[i].label, want[i].label) << i;
      EXPECT_STREQ(got[i].type, want[i].type) << i;
    }
  }
}

}  // namespace
