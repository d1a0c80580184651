// Lock state and password hint from the drive-security tool.
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarn.h"
#include "security/hint_text.h"
#include "security/lock_status.h"
#include "support/fixture.h"

namespace {

namespace sec = quarn::security;
using quarn::test::capture;
using quarn::test::Fixture;
using quarn::test::reset_table;

// A code counts only with both brackets around it. "[10]" holds "0]" but not "[0]", and "[-20]"
// does not hold "[-2]", so both stay unknown.
TEST(LockStatus, BracketedCodesAsPlainSubstrings) {
  struct Case {
    std::string line;
    sec::StatusCode code;
  } const cases[] = {
      {"[0]", sec::StatusCode::open},
      {"security status: [0] unlocked\n", sec::StatusCode::open},
      {"[1] [0]", sec::StatusCode::open},  // "[0]" is tested first
      {"[1]", sec::StatusCode::locked},
      {"status: [-3]", sec::StatusCode::locked},
      {"[-2]", sec::StatusCode::locked},
      {"x[-4]x", sec::StatusCode::locked},
      {"[-1]", sec::StatusCode::unknown},
      {"[10]", sec::StatusCode::unknown},
      {"[-20]", sec::StatusCode::unknown},
      {"[2]", sec::StatusCode::unknown},
      {"0 1 -2", sec::StatusCode::unknown},
      {"", sec::StatusCode::unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(sec::classify_status(c.line), c.code) << c.line;
}

TEST(LockStatus, DecisionTable) {
  struct Case {
    sec::StatusCode code;
    bool remembered;
    bool mounted;
    std::string state;
    bool hint;
    bool mount_asked;
  } const cases[] = {
      {sec::StatusCode::open, true, false, "unlocked", true, false},
      {sec::StatusCode::open, false, true, "unlocked", true, true},
      {sec::StatusCode::open, false, false, "security_off", true, true},
      {sec::StatusCode::locked, true, true, "locked", true, false},
      {sec::StatusCode::locked, false, false, "locked", true, false},
      {sec::StatusCode::unknown, true, true, "unsupported", false, false},
      {sec::StatusCode::unknown, false, false, "unsupported", false, false},
  };
  for (const auto& c : cases) {
    bool asked = false;
    // The mount question is passed as a callback so that the test can see whether it was asked.
    // Only an open disk without a remembered password needs the answer; in the other rows the
    // state is settled before it.
    const auto d = sec::decide_lock_state(c.code, c.remembered, [&] {
      asked = true;
      return c.mounted;
    });
    EXPECT_EQ(d.state, c.state);
    EXPECT_EQ(d.fetch_hint, c.hint) << c.state;
    EXPECT_EQ(asked, c.mount_asked) << c.state;
  }
}

TEST(HintText, LowBytesUpToTheFirstZeroLowByte) {
  struct Case {
    std::vector<unsigned char> bytes;
    std::string hint;
  } const cases[] = {
      {{0x41, 0x00, 0x42, 0x00, 0x00, 0x00}, "AB"},
      {{0x41, 0x00, 0x00, 0x01, 0x42, 0x00}, "A"},  // U+0100 ends the text
      {{0x41, 0x01, 0x42, 0x00}, "AB"},              // high bytes dropped
      {{0xE9, 0x00, 0x74, 0x00}, "\xE9t"},           // ISO 8859-1 comes through
      {{0xFF, 0xFE, 0x41, 0x00}, "\xFF" "A"},        // no byte-order mark is skipped
      {{0x41, 0x00, 0x42}, "AB"},                    // an odd last byte is a unit of its own
      {{}, ""},
  };
  for (const auto& c : cases) {
    char out[sec::kHintTextLen];
    // The input is taken as pairs of bytes, low byte first. The result is checked twice, as the
    // returned view and as the terminated text in the buffer.
    const auto text = sec::decode_hint(std::as_bytes(std::span(c.bytes)), out);
    EXPECT_EQ(std::string(text), c.hint);
    EXPECT_STREQ(out, c.hint.c_str());
  }
  // 130 units make 260 bytes, of which the first 256 are passed. They hold 128 units and no zero,
  // so the text ends where the input ends and all 128 characters must fit the buffer.
  std::vector<unsigned char> full;
  for (int i = 0; i < 130; ++i) full.insert(full.end(), {'x', 0});
  char out[sec::kHintTextLen];
  EXPECT_EQ(sec::decode_hint(std::as_bytes(std::span(full).first(256)), out), std::string(128, 'x'));
}

// Puts a zero high byte after each character and closes with a zero unit: "AB" becomes 41 00 42 00
// 00 00. An empty hint is still two zero bytes.
std::string utf16le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out + std::string(2, '\0');
}

class LockStateTest : public testing::Test {
 protected:
  // Each test starts with an empty table and a scripted tool that answers by the last part of the
  // device path. A missing answer file gives empty output. Only sdc has a mounted partition.
  void SetUp() override {
    reset_table();
    // status and gethint answer from per-disk files of the fixture.
    fx.fake_tool("kerrow",
                 "d=$(basename \"$2\")\n"
                 "[ -e \"$QUARN_SYSROOT/fixture/noise\" ] && echo \"$1 noise\" >&2\n"
                 "case \"$1\" in\n"
                 "status) cat \"$QUARN_SYSROOT/fixture/status/$d\" 2>/dev/null ;;\n"
                 "gethint) cat \"$QUARN_SYSROOT/fixture/hint/$d\" 2>/dev/null ;;\n"
                 "esac");
    fx.write("/etc/mtab", "rootfs / rootfs rw 0 0\n/dev/sdc1 /mnt/USB/USB1_c1 vfat rw 0 0\n");
  }
  // Sets up one disk on both sides: the table record and the answers the scripted tool will give
  // for it. The serial follows the device name, so a store line for SER-sdb belongs to sdb.
  void disk(int index, const char* dev, const std::string& status, const std::string& hint = "") {
    std::strcpy(stor_info[index].map_dev, dev);
    std::snprintf(stor_info[index].serial_num, sizeof stor_info[index].serial_num, "SER-%s", dev);
    fx.write("/fixture/status/" + std::string(dev), status);
    fx.write("/fixture/hint/" + std::string(dev), utf16le(hint));
  }
  // Gives the devices the tool was asked about with this command, in call order. The fixture's
  // root is cut from each path, so the results compare as plain /dev names.
  std::vector<std::string> devices_asked(const std::string& command) const {
    std::vector<std::string> devs;
    for (const auto& call : fx.calls("kerrow")) {
      // Exactly a command and a device: a path split into several words would show here.
      EXPECT_EQ(call.size(), 2u);
      if (call[0] == command) devs.push_back(call[1].substr(fx.root().size()));
    }
    return devs;
  }
  Fixture fx;
};

TEST_F(LockStateTest, ScanSetsEachDisksStateAndFetchesHintsByTheTable) {
  // The encoded word is "pw". The scan has to load it before it decides on the lock state, since a
  // remembered password is what makes sdb unlocked without a mount.
  fx.write("/etc/usb_unlocking_passwd.conf", "SER-sdb : 1 : cHc=\n", 0600);
  disk(0, "sdb", "[0]\n", "remembered");  // password remembered, nothing mounted
  disk(1, "sdc", "[0]\n", "mounted");     // sdc1 is mounted
  disk(2, "sdd", "[0]\n", "off");
  disk(3, "sde", "status: [-3]\n", "locked hint");
  disk(4, "sdf", "[-1]\n", "never read");
  disk(5, "sdg", "[10]\n", "never read");
  disk(6, "sdh", "[-20]\n", "never read");
  disk(7, "sdi", "", "never read");
  // Both codes are on the line and "[0]" wins. With no password and no mount the disk then counts
  // as security_off.
  disk(8, "sdj", "[1] and [0]\n", "both");
  fx.write("/fixture/noise", "");
  // The unsupported disks get a hint beforehand, to show that the scan leaves the old text alone
  // instead of clearing it.
  for (int i = 4; i <= 7; ++i) std::strcpy(stor_info[i].password_hint, "earlier hint");

  const auto out = capture(LIB_Scan_USB_Unlocking_Info);

  struct Expect {
    const char* state;
    const char* hint;
  } const expected[] = {{"unlocked", "remembered"},       {"unlocked", "mounted"},
                        {"security_off", "off"},         {"locked", "locked hint"},
                        {"unsupported", "earlier hint"}, {"unsupported", "earlier hint"},
                        {"unsupported", "earlier hint"}, {"unsupported", "earlier hint"},
                        {"security_off", "both"}};
  for (int i = 0; i < 9; ++i) {
    EXPECT_STREQ(stor_info[i].lock_state, expected[i].state) << i;
    EXPECT_STREQ(stor_info[i].password_hint, expected[i].hint) << i;
  }
  EXPECT_STREQ(stor_info[0].passwd, "pw");
  EXPECT_EQ(devices_asked("status"),
            (std::vector<std::string>{"/dev/sdb", "/dev/sdc", "/dev/sdd", "/dev/sde", "/dev/sdf", "/dev/sdg",
                                      "/dev/sdh", "/dev/sdi", "/dev/sdj"}));
  // The four unsupported disks, sdf to sdi, are missing here: no hint is fetched for them.
  EXPECT_EQ(devices_asked("gethint"),
            (std::vector<std::string>{"/dev/sdb", "/dev/sdc", "/dev/sdd", "/dev/sde", "/dev/sdj"}));
  // The status command's error output is discarded; gethint's reaches the caller.
  EXPECT_EQ(out.err.find("status noise"), std::string::npos);
  std::size_t hint_noise = 0;
  for (auto at = out.err.find("gethint noise"); at != std::string::npos; at = out.err.find("gethint noise", at + 1))
    ++hint_noise;
  // One line of noise for each of the five hint fetches above.
  EXPECT_EQ(hint_noise, 5u);
}

// The table is the caller's memory: a map_dev that fills its field has no
// terminator, and every probe must stop at the field's end.
TEST_F(LockStateTest, ADeviceNameThatFillsItsFieldIsReadToItsWidth) {
  disk(0, "sdabcdef", "[0]\n", "full field");
  std::memcpy(stor_info[0].map_dev, "sdabcdef", sizeof stor_info[0].map_dev);
  std::strcpy(stor_info[0].serial_num, "XYZ");  // the bytes that follow the field
  LIB_Scan_USB_Unlocking_Info();
  // A read past the field's end would run on into the serial and ask for /dev/sdabcdefXYZ.
  EXPECT_EQ(devices_asked("status"), (std::vector<std::string>{"/dev/sdabcdef"}));
  EXPECT_EQ(devices_asked("gethint"), (std::vector<std::string>{"/dev/sdabcdef"}));
  EXPECT_STREQ(stor_info[0].password_hint, "full field");
}

TEST_F(LockStateTest, OnlyRecordsWithADiskAreAsked) {
  // Filled in reverse order, so the calls expected below show that the scan follows the table
  // index.
  disk(3, "sdc", "[-2]\n");
  disk(0, "sdb", "[0]\n");
  // A record without a device name is skipped whole, so this text must survive the scan.
  std::strcpy(stor_info[5].lock_state, "left");
  LIB_Scan_USB_Unlocking_Info();
  EXPECT_EQ(devices_asked("status"), (std::vector<std::string>{"/dev/sdb", "/dev/sdc"}));
  for (int i = 0; i < MAX_USB_DEVICES; ++i) {
    if (i == 0 || i == 3) continue;
    EXPECT_STREQ(stor_info[i].lock_state, i == 5 ? "left" : "") << i;
  }
}

TEST_F(LockStateTest, WithoutTheToolEveryDiskIsUnsupported) {
  fx.remove("/fixture");
  ::unlink((fx.bin_dir() + "/kerrow").c_str());
  disk(0, "sdb", "");
  disk(1, "sdc", "");
  // Without the tool there is no status line to read. Empty text classifies as unknown, which
  // gives unsupported.
  LIB_Scan_USB_Unlocking_Info();
  EXPECT_STREQ(stor_info[0].lock_state, "unsupported");
  EXPECT_STREQ(stor_info[1].lock_state, "unsupported");
}

TEST_F(LockStateTest, ScanKeepsTheHintInsideItsFieldWhileADirectFetchGetsItAll) {
  const std::string long_hint(100, 'h');
  disk(0, "sdb", "[1]\n", long_hint);
  LIB_Scan_USB_Unlocking_Info();
  // The 100 characters are cut to the field, with one byte kept for the terminator.
  EXPECT_EQ(std::string(stor_info[0].password_hint), long_hint.substr(0, QUARN_TEXT_LEN - 1));
  EXPECT_EQ(stor_info[0].serial_num[0], 'S');  // the next field is untouched

  fx.write("/fixture/hint/sdb", utf16le(std::string(200, 'z')));
  // One byte more than the promised size. It holds a '#' that must still be there after the fetch.
  char hint[QUARN_HINT_BUF_LEN + 1];
  std::memset(hint, '#', sizeof hint);
  EXPECT_EQ(Get_Password_Hint("sdb", hint), hint);
  // Of the 200 characters offered, a direct fetch gives the first 128.
  EXPECT_EQ(std::string(hint), std::string(128, 'z'));
  EXPECT_EQ(hint[QUARN_HINT_BUF_LEN], '#');
}

TEST_F(LockStateTest, HintFileIsEmptiedFirstAndNeverWrittenOrReadThroughALink) {
  fx.write("/tmp/passwd_hint", utf16le("stale"));
  // With a silent tool, anything in the hint could only come from the file's old content. An empty
  // result shows that the file was emptied before the tool ran.
  fx.fake_tool("kerrow", "exit 0");  // prints nothing
  char hint[QUARN_HINT_BUF_LEN] = "x";
  Get_Password_Hint("sdb", hint);
  EXPECT_STREQ(hint, "");
  EXPECT_EQ(fx.read("/tmp/passwd_hint"), "");

  fx.remove("/tmp/passwd_hint");
  fx.write("/etc/victim", utf16le("victim"));
  // Following the link for writing would change the victim, and following it for reading would
  // give a hint. Both are checked, and both the file and the empty hint must hold.
  fx.symlink(fx.host_path("/etc/victim"), "/tmp/passwd_hint");
  fx.fake_tool_printing("kerrow", utf16le("from tool"));
  Get_Password_Hint("sdb", hint);
  EXPECT_STREQ(hint, "");
  EXPECT_EQ(fx.read("/etc/victim"), utf16le("victim"));

  fx.remove("/tmp/passwd_hint");
  ASSERT_EQ(::mkfifo(fx.host_path("/tmp/passwd_hint").c_str(), 0644), 0);
  const auto calls_before = fx.calls("kerrow").size();
  Get_Password_Hint("sdb", hint);  // returns instead of waiting for a reader
  EXPECT_STREQ(hint, "");
  // The FIFO is refused before the tool is started, so no call is added.
  EXPECT_EQ(fx.calls("kerrow").size(), calls_before);
}

TEST_F(LockStateTest, StatusLineIsReadUpTo127Characters) {
  // 124 blanks and the three characters of "[1]" make exactly 127. With one blank more the closing
  // bracket is the 128th character and is lost.
  disk(0, "sdb", std::string(124, ' ') + "[1]\n");
  disk(1, "sdc", std::string(125, ' ') + "[1]\n");
  LIB_Scan_USB_Unlocking_Info();
  EXPECT_STREQ(stor_info[0].lock_state, "locked");
  EXPECT_STREQ(stor_info[1].lock_state, "unsupported");  // the code is cut at 127 characters
}

}  // namespace
