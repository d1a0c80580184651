// Sleep-timer capability: sdparm's SCT line and which disks are asked.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "power/sct_line.h"
#include "quarn.h"
#include "support/fixture.h"
#include "build/maker_ids.h"

namespace {

using quarn::test::capture;
using quarn::test::Fixture;
using quarn::test::reset_table;

constexpr char kHeader[] = "    /dev/sdb: ACME      USB HARDDRIVE     0100\n";
constexpr char kSctLine[] = "SCT           9000  [cha: y, def:9000, sav:9000]\n";

// Only a line whose first word is the field's name counts, after leading spaces or tabs. A line
// that says the field was not found is refused even when a value comes first, and the word further
// along, as in a disk's product name, does not count.
TEST(SctLine, FirstWordMustBeExactlySct) {
  struct Case {
    std::string line;
    bool reports;
  } const cases[] = {
      {"SCT           9000  [cha: y, def:9000, sav:9000]", true},
      {"   SCT 0", true},
      {"SCT", true},
      {"\tSCT\t12", true},
      {"SCT not found in Power condition mode page", false},
      {"SCT 9000 SCT not found in Power condition mode page", false},
      {"SCTX 9000", false},
      {"SZCT          9000  [cha: y, def:9000, sav:9000]", false},
      {"    /dev/sdb: ACME      SCT DISK     0100", false},
      {"sct 9000", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(quarn::power::reports_field(c.line, quarn::power::kSct), c.reports) << c.line;
}

TEST(SctLine, TheRenamedFieldFollowsTheSameRule) {
  struct Case {
    std::string line;
    bool reports;
  } const cases[] = {
      {"SZCT          9000  [cha: y, def:9000, sav:9000]", true},
      {"  SZCT 0", true},
      {"SZCT not found in Power condition mode page", false},
      {"SCT           9000  [cha: y, def:9000, sav:9000]", false},
      {"SZCTX 9000", false},
      {"    /dev/sdb: ACME      USB HARDDRIVE     0100", false},
  };
  for (const auto& c : cases) EXPECT_EQ(quarn::power::reports_field(c.line, quarn::power::kSzct), c.reports) << c.line;
}

class SleepProbeTest : public testing::Test {
 protected:
  // stor_info is one global table, so records and flags left by one test would otherwise be seen
  // by the next.
  void SetUp() override { reset_table(); }
  Fixture fx;
};

// The long case puts SCT at offset 1023. fgets with a 1024-byte buffer returns 1023 characters, so
// its second piece would begin with exactly that word and look like a line of its own.
TEST_F(SleepProbeTest, AnswerFromTheToolsOutput) {
  struct Case {
    const char* name;
    std::string out;
    int answer;
  } const cases[] = {
      {"header and field", std::string(kHeader) + kSctLine, 1},
      {"field then other lines", std::string(kSctLine) + "STANDBY  1\nSCT not found in Power condition mode page\n", 1},
      {"renamed field of newer sdparm", std::string(kHeader) + "SZCT          9000  [cha: y]\n", 0},
      {"header only", kHeader, 0},
      {"nothing", "", 0},
      {"message on standard output", "SCT not found in Power condition mode page\n", 0},
      // The rest of an over-long line is not a line of its own.
      {"long line", std::string(1100, 'x').replace(1023, 9, "SCT 9000 ") + "\n", 0},
      {"CRLF", "SCT 9000\r\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fx.fake_tool_printing("sdparm", c.out);
    EXPECT_EQ(Check_USB_Support_Sleep_Mode("sdb"), c.answer);
  }
  // Calls add up over the rounds, so this covers every case above: none of these outputs, not even
  // the empty one, leads to a question for SZCT.
  for (const auto& call : fx.calls("sdparm"))
    EXPECT_EQ(call, (std::vector<std::string>{"-g", "SCT", fx.host_path("/dev/sdb")}));
}

TEST_F(SleepProbeTest, ToolErrorsReachTheCallerAndAMissingToolAnswersNo) {
  // The fake ignores its arguments and fails the same way for either field. In the shell text the
  // quote is closed, an apostrophe is added in double quotes and the quote is opened again, which
  // prints couldn't.
  fx.fake_tool("sdparm", "echo 'couldn'\"'\"'t find field acronym: SCT' >&2\nexit 1");
  const auto out = capture([] { EXPECT_EQ(Check_USB_Support_Sleep_Mode("sdb"), 0); });
  EXPECT_NE(out.err.find("couldn't find field acronym: SCT"), std::string::npos);
  ::unlink((fx.bin_dir() + "/sdparm").c_str());
  // Only the fakes on PATH: the machine running the tests may have sdparm.
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", fx.bin_dir().c_str(), 1);
  // With the fake removed and PATH cut down to its directory, no sdparm can be started. EXPECT
  // lets the test go on after a failure, so PATH is still put back.
  EXPECT_EQ(Check_USB_Support_Sleep_Mode("sdb"), 0);
  ::setenv("PATH", path.c_str(), 1);
}

// What Debian's sdparm 1.12 really prints, captured by
// data/sdparm-1.12/capture.sh: its standard output, standard error and exit
// status, replayed by a fake sdparm that answers each field with one capture.
std::string sdparm_capture(const std::string& name) {
  return std::string(QUARN_SOURCE_DIR) + "/tests/unit/data/sdparm-1.12/" + name;
}

// The body ends in exit with the recorded status, so nothing written after it in the fake script
// runs.
std::string replay(const std::string& name) {
  const std::string base = sdparm_capture(name);
  return "cat '" + base + ".stdout'; cat '" + base + ".stderr' >&2; exit $(cat '" + base + ".status')";
}

// The second name is tried when the first question exits with 1 and prints nothing but white space
// on standard output. A header on standard output, a status such as 75 or a death by signal ends
// the probe with 0 after one call, even though the fake would have answered SZCT with the timer.
TEST_F(SleepProbeTest, ACurrentSdparmIsAskedForTheRenamedFieldOnce) {
  struct Case {
    const char* name;
    std::string sct;   // the shell body answering -g SCT
    std::string szct;  // and -g SZCT
    int answer;
    std::vector<std::string> fields;  // asked, in order
  } const cases[] = {
      {"1.12, disk with the timer", replay("unknown-field"), replay("szct-timer"), 1, {"SCT", "SZCT"}},
      {"1.12, disk without the page", replay("unknown-field"), replay("szct-no-page"), 0, {"SCT", "SZCT"}},
      {"1.12, device that is no SCSI disk", replay("unknown-field"), replay("szct-not-scsi"), 0, {"SCT", "SZCT"}},
      {"a field unknown by both names is asked for once more, not twice", replay("unknown-field"),
       "exit 1", 0, {"SCT", "SZCT"}},
      {"exit 1 after only blank lines still means an unknown field", "printf '\n  \n\t\n'; exit 1",
       replay("szct-timer"), 1, {"SCT", "SZCT"}},
      {"old sdparm, disk with the field", "printf '" + std::string(kHeader) + kSctLine + "'", "exit 9", 1, {"SCT"}},
      {"old sdparm, page without the field: its header is output", "printf '" + std::string(kHeader) +
       "'; echo 'SCT not found in Power condition mode page' >&2; exit 1", replay("szct-timer"), 0, {"SCT"}},
      {"old sdparm, no SCSI disk: another status", "echo 'SCSI INQUIRY command failed on x' >&2; exit 75",
       replay("szct-timer"), 0, {"SCT"}},
      {"killed by a signal", "kill -9 $$", replay("szct-timer"), 0, {"SCT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case keeps the recorded calls apart, so the list of fields compared
    // below belongs to one probe.
    Fixture root;
    // The field is the second argument, hence $2. A body without its own exit runs on to exit 99:
    // the old sdparm that prints the SCT line ends that way, and the answer is still 1 because the
    // line was found.
    root.fake_tool("sdparm", "case \"$2\" in SCT) " + c.sct + ";; SZCT) " + c.szct + ";; esac; exit 99");
    const auto out = capture([&] { EXPECT_EQ(Check_USB_Support_Sleep_Mode("sdb"), c.answer); });
    std::vector<std::string> fields;
    for (const auto& call : root.calls("sdparm")) {
      ASSERT_EQ(call.size(), 3u);
      EXPECT_EQ(call[0], "-g");
      EXPECT_EQ(call[2], root.host_path("/dev/sdb"));
      fields.push_back(call[1]);
    }
    EXPECT_EQ(fields, c.fields);
    // The tool's messages still reach the caller, as they always did.
    if (c.sct == replay("unknown-field")) {
      EXPECT_NE(out.err.find("couldn't find field acronym: SCT"), std::string::npos);
    }
  }
}

TEST_F(SleepProbeTest, ScanProbesTheMakersDrivesAndHugeDisksOnly) {
  fx.fake_tool_printing("sdparm", kSctLine);
  struct Rec {
    const char* dev;
    uint32_t vendor;
    // 100 << 32 is 429496729600: that size is not probed and one more is. 101 << 32 has zero in
    // its low 32 bits, so a size cut to 32 bits would miss it. 1 << 40 with the maker's id meets
    // both conditions, yet a record without a device name is skipped.
    uint64_t size;
    bool probed;
  } const recs[] = {
      {"sdb", quarn::kHouseVendorId, 0, true},
      {"sdc", 0x0781, 429496729600ULL, false},
      {"sdd", 0x0781, 429496729601ULL, true},
      {"", quarn::kHouseVendorId, 1ULL << 40, false},
      {"sde", 0x0781, 1ULL << 20, false},
      {"sdf", 0x0781, 101ULL << 32, true},
  };
  for (int i = 0; i < 6; ++i) {
    std::strcpy(stor_info[i].map_dev, recs[i].dev);
    stor_info[i].vendor_id = recs[i].vendor;
    stor_info[i].total_size = recs[i].size;
  }
  LIB_Scan_USB_Support_PWM();
  std::vector<std::string> asked;
  for (const auto& call : fx.calls("sdparm")) asked.push_back(call.back().substr(fx.root().size()));
  EXPECT_EQ(asked, (std::vector<std::string>{"/dev/sdb", "/dev/sdd", "/dev/sdf"}));
  // The fake answers yes to every question, so a flag at 0 means the record was not asked.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(stor_info[i].support_pwm, recs[i].probed ? 1 : 0) << i;
}

// The table is the caller's memory: a map_dev that fills its field has no
// terminator, and the probe must stop at the field's end.
TEST_F(SleepProbeTest, ADeviceNameThatFillsItsFieldIsReadToItsWidth) {
  fx.fake_tool_printing("sdparm", kSctLine);
  // Copies no terminator. A read that ran on into the serial number would ask for
  // /dev/sdabcdefXYZ.
  std::memcpy(stor_info[0].map_dev, "sdabcdef", sizeof stor_info[0].map_dev);
  std::strcpy(stor_info[0].serial_num, "XYZ");  // the bytes that follow the field
  stor_info[0].vendor_id = quarn::kHouseVendorId;
  LIB_Scan_USB_Support_PWM();
  EXPECT_EQ(fx.calls("sdparm"),
            (std::vector<std::vector<std::string>>{{"-g", "SCT", fx.host_path("/dev/sdabcdef")}}));
  EXPECT_EQ(stor_info[0].support_pwm, 1);
}

TEST_F(SleepProbeTest, FlagOnceRaisedStays) {
  std::strcpy(stor_info[0].map_dev, "sdb");
  stor_info[0].vendor_id = quarn::kHouseVendorId;
  fx.fake_tool_printing("sdparm", kSctLine);
  LIB_Scan_USB_Support_PWM();
  EXPECT_EQ(stor_info[0].support_pwm, 1);
  // The header alone is a no, yet the second scan must leave the flag at 1. The two calls counted
  // below show that a raised flag does not spare the disk the question.
  fx.fake_tool_printing("sdparm", kHeader);
  LIB_Scan_USB_Support_PWM();
  EXPECT_EQ(stor_info[0].support_pwm, 1);
  EXPECT_EQ(fx.calls("sdparm").size(), 2u);
}

}  // namespace
