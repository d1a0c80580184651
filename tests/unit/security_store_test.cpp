// The unlock password store: its line grammar, the rotation of a remembering
// save, lookups, one-time saves and the hand-off to the hot-plug handler.
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include <gtest/gtest.h>

#include "quarn.h"
#include "security/store_line.h"
#include "support/fixture.h"
#include "support/read_fault.h"

namespace {

namespace fs = std::filesystem;
namespace sec = quarn::security;
using quarn::test::capture;
using quarn::test::Fixture;
using quarn::test::reset_table;

constexpr char kStore[] = "/etc/usb_unlocking_passwd.conf";

// A separate encoder, so that the expected store lines do not depend on the library's own. The
// casts to unsigned char keep bytes from 0x80 up from being sign-extended into their neighbours.
std::string b64(const std::string& in) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  // One byte left over gives two characters and two pads: "A" is 0x41, whose bits split into 16
  // and 16, so "QQ==".
  if (i + 1 == in.size()) {
    const unsigned v = (unsigned char)in[i] << 16;
    out += std::string{kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63]} + "==";
  } else if (i + 2 == in.size()) {
    // Two bytes left over give three characters and one pad: "AB" becomes "QUI=".
    const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
    out += std::string{kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63]} + "=";
  }
  return out;
}

// Makes the line a save is expected to write: entry("NAS1", "pw") is "NAS1 : 1 : cHc=" and a line
// feed.
std::string entry(const std::string& serial, const std::string& passwd, const std::string& flag = "1") {
  return serial + " : " + flag + " : " + b64(passwd) + "\n";
}

// Ten entries of other disks, OLD1 (most recent) to OLD10.
std::string ten_entries() {
  std::string s;
  for (int i = 1; i <= 10; ++i) s += entry("OLD" + std::to_string(i), "pw" + std::to_string(i));
  return s;
}

class StoreTest : public testing::Test {
 protected:
  void SetUp() override {
    reset_table();
    fx.fake_tool("access_mtd", "");
  }
  // Saves for the device sdb with the last argument at 1, the value that puts the password into
  // the store.
  int remember(const std::string& serial, const std::string& passwd, const std::string& flag = "1") {
    return LIB_Save_Unlocking_Passowrd("sdb", serial.c_str(), flag.c_str(), passwd.c_str(), 1);
  }
  Fixture fx;
};

// ---- line grammar -----------------------------------------------------

TEST(StoreLine, WordsOfEachLineAndWordsCarriedFromTheLineBefore) {
  struct Step {
    std::string line;
    int count;
    std::string serial, auto_mount, encoded, hint;
  } const steps[] = {
      {"S1 : 1 : QUJD", 3, "S1", "1", "QUJD", ""},
      {"S2 : 0 : WFla : my hint", 4, "S2", "0", "WFla", "my"},
      {"S3 :0 :   Wg==", 3, "S3", "0", "Wg==", "my"},
      {"S3 : 0: Wg==", 2, "S3", "0:", "Wg==", "my"},
      // Colons that touch a word belong to it: %s stops only at blanks.
      {"S4:1:QUJD", 1, "S4:1:QUJD", "0:", "Wg==", "my"},
      // A short line keeps the later words of the line before.
      {"S5 : 1", 2, "S5", "1", "Wg==", "my"},
      {"", 0, "S5", "1", "Wg==", "my"},
      {"   S6   :   7   :   QQ==   :   h   ", 4, "S6", "7", "QQ==", "h"},
      {"S7 1 : x", 1, "S7", "7", "QQ==", "h"},
  };
  // One set of words serves all the steps, so their order matters. "S3 : 0: Wg==" stops after two
  // words and leaves "0:" behind, which the next line, with a single word, still shows.
  sec::StoreWords words;
  for (const auto& s : steps) {
    // An empty line counts as 0 words, where plain sscanf would return EOF.
    EXPECT_EQ(sec::parse_store_line(s.line, words), s.count) << s.line;
    EXPECT_EQ(std::string(words.serial), s.serial) << s.line;
    EXPECT_EQ(std::string(words.auto_mount), s.auto_mount) << s.line;
    EXPECT_EQ(std::string(words.encoded), s.encoded) << s.line;
    EXPECT_EQ(std::string(words.hint), s.hint) << s.line;
  }
}

// Checks the limits a line must meet before it is written. A 45-byte password encodes to 60
// characters and fits, while 46 bytes need 64 and are refused. For the longest serial, 187 + 3 + 1
// + 3 + 60 and the line feed make 255.
TEST(StoreLine, EntriesThatCannotBeStoredWhole) {
  struct Case {
    std::string serial, auto_mount, passwd;
    bool storable;
  } const cases[] = {
      {"NAS1", "1", std::string(45, 'p'), true},
      {"NAS1", "1", std::string(46, 'p'), false},
      {"NAS1", "1", "", true},
      {"NAS 1", "1", "pw", false},
      {"NAS\t1", "1", "pw", false},
      {"NAS1\vEVIL", "1", "pw", false},
      {"NAS1\nEVIL", "1", "pw", false},
      {"", "1", "pw", false},
      {"NAS1", "", "pw", false},
      {"NAS1", "a b", "pw", false},
      {"NAS1", "yes:auto", "pw", true},
      // The flag is handed back in QUARN_AUTO_MOUNT_LEN bytes.
      {"NAS1", std::string(QUARN_AUTO_MOUNT_LEN - 1, 'a'), "pw", true},
      {"NAS1", std::string(QUARN_AUTO_MOUNT_LEN, 'a'), "pw", false},
      // 255 characters with the line feed: one read of the store.
      {std::string(187, 's'), "1", std::string(45, 'p'), true},
      {std::string(188, 's'), "1", std::string(45, 'p'), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sec::storable_entry(c.serial, c.auto_mount, c.passwd), c.storable) << c.serial << "/" << c.auto_mount;
}

TEST(Base64, ResolverRoutinesWithTheirLimits) {
  char out[64];
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(LIB_USB_Encode_b64(out, "secret", 64), 8);
  EXPECT_STREQ(out, "c2VjcmV0");
  // Eight characters and the terminator need nine bytes.
  EXPECT_EQ(LIB_USB_Encode_b64(out, "secret", 8), -1);  // no room for the NUL
  const std::string p45(45, 'z');
  EXPECT_EQ(LIB_USB_Encode_b64(out, p45.c_str(), 64), 60);
  // 48 bytes encode to 64 characters, which leaves no room for the terminator in a buffer of 64.
  EXPECT_EQ(LIB_USB_Encode_b64(out, std::string(48, 'z').c_str(), 64), -1);

  char dec[8];
  // The filler shows what the decoder leaves untouched: after three decoded bytes the fourth is
  // still 'x'. Callers have to terminate the text themselves.
  std::memset(dec, 'x', sizeof dec);
  EXPECT_EQ(LIB_USB_Decode_b64(dec, "QUJD", 8), 3);
  EXPECT_EQ(std::string(dec, 4), "ABCx");  // no NUL added
  EXPECT_EQ(LIB_USB_Decode_b64(dec, "QUI=", 8), 2);
  EXPECT_EQ(LIB_USB_Decode_b64(dec, "QU*=", 8), -1);
  // The text holds six bytes and the buffer five, so the decoder refuses instead of cutting.
  EXPECT_EQ(LIB_USB_Decode_b64(dec, "c2VjcmV0", 5), -1);
}

// ---- remembering saves -------------------------------------------------

TEST_F(StoreTest, RotationKeepsTenMostRecentWithOneLinePerSerial) {
  std::string ten = ten_entries();
  std::string ten_lines_2_to_9;
  std::string lines_1_2_4_to_10;
  std::string lines_1_to_9;
  for (int i = 1; i <= 10; ++i) {
    const auto e = entry("OLD" + std::to_string(i), "pw" + std::to_string(i));
    if (i != 3) lines_1_2_4_to_10 += e;
    if (i <= 9) lines_1_to_9 += e;
  }
  // Longer than one read of the store. It must come out as the same single line, not as two
  // entries split where a read ended.
  const std::string long_line = "LONG : 1 : " + std::string(300, 'A') + "\n";
  // The last field is what must follow the new entry, which is put first in each case. Saving OLD3
  // again moves it to the front and keeps ten lines, while an unknown serial pushes out OLD10.
  struct Case {
    const char* name;
    bool has_store;
    std::string store;
    std::string serial;
    std::string expected_after_new;
  } const cases[] = {
      {"first save", false, "", "NEW", ""},
      {"same serial on line 3", true, ten, "OLD3", lines_1_2_4_to_10},
      {"eleventh disk", true, ten, "NEW", lines_1_to_9},
      {"fourth word kept", true, "A : 1 : QQ== : hint\n", "NEW", "A : 1 : QQ== : hint\n"},
      {"CRLF line", true, "A : 1 : QQ==\r\nB : 0 : Qg==\r\n", "NEW", "A : 1 : QQ==\nB : 0 : Qg==\n"},
      {"trailing blanks", true, "A : 1 : QQ==  \t\n", "NEW", "A : 1 : QQ==\n"},
      {"empty store", true, "", "NEW", ""},
      {"last line without a line feed", true, "A : 1 : QQ==\nB : 0 : Qg==", "NEW", "A : 1 : QQ==\nB : 0 : Qg==\n"},
      {"line longer than one read", true, long_line + "B : 0 : Qg==\n", "NEW", long_line + "B : 0 : Qg==\n"},
      {"every line of the serial dropped", true, "X : 1 : QQ==\nA : 1 : QQ==\nX : 0 : Qg==\n", "X",
       "A : 1 : QQ==\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fx.remove("/usr/local/config");
    if (c.has_store)
      fx.write(kStore, c.store, 0644);
    else
      fx.remove(kStore);
    // The recorded calls pile up over the cases, so each case checks for one more than before.
    const auto calls_before = fx.calls("access_mtd").size();
    EXPECT_EQ(remember(c.serial, "new password"), 0);
    // The whole file is compared, so order, dropped duplicates and line endings are all checked at
    // once.
    EXPECT_EQ(fx.read(kStore), entry(c.serial, "new password") + c.expected_after_new);
    EXPECT_EQ(fx.mode(kStore), 0600);
    EXPECT_FALSE(fx.exists("/etc/usb_unlocking_passwd.conf.new"));
    EXPECT_FALSE(fx.exists("/tmp/usb_unlocking_passwd.conf"));
    const auto calls = fx.calls("access_mtd");
    ASSERT_EQ(calls.size(), calls_before + 1);
    // The tool gets its whole command as one argument, with the store as source and the
    // configuration directory as target.
    EXPECT_EQ(calls.back(), std::vector<std::string>{"cp " + fx.host_path(kStore) + " " +
                                                     fx.host_path("/usr/local/config")});
  }
}

// A device chooses its own serial. One that holds white space would be
// written as a line whose first words are another disk's.
TEST_F(StoreTest, SerialWithWhiteSpaceIsNeverSavedNorFound) {
  fx.write(kStore, ten_entries(), 0600);
  // Written to the store, each of these would be a line whose first word is OLD2, and a later
  // lookup for OLD2 would meet it.
  const std::string forged[] = {"OLD2 B", "OLD2\tB", "OLD2 : 1 : " + b64("evil"), "OLD2\r"};
  for (const auto& serial : forged) {
    SCOPED_TRACE(serial);
    EXPECT_EQ(remember(serial, "evil"), -1);
    EXPECT_EQ(fx.read(kStore), ten_entries());
    EXPECT_FALSE(fx.exists("/tmp/usb_add_dev"));
  }
  EXPECT_TRUE(fx.calls("access_mtd").empty());

  // A hand-edited store with such lines: each answers for its first word
  // alone, and a line without words answers for nothing.
  fx.write(kStore, "\nA B : 1 : " + b64("evil") + "\nX : 1 : Zg==\n", 0600);
  struct Case {
    std::string serial;
    int result;
  } const cases[] = {{"A B", -1}, {"A\tB", -1}, {"X : 1 : Zg==", -1}, {"", -1}, {"A", 0}, {"X", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    // Filled beforehand, to show that both outputs are set even when the lookup fails: the flag to
    // "0", the password to empty text.
    char flag[QUARN_AUTO_MOUNT_LEN] = "zz";
    char pw[QUARN_PASSWD_BUF_LEN] = "zz";
    EXPECT_EQ(LIB_Read_Unlocking_Passowrd(c.serial.c_str(), flag, pw), c.result);
    EXPECT_EQ(std::string(flag), c.serial == "X" ? "1" : "0");
    EXPECT_EQ(std::string(pw), c.serial == "X" ? "f" : "");
  }
}

// Each of these entries is refused before anything is touched. The store, the hand-off file, the
// marker and the tool's call list must all stay as they were.
TEST_F(StoreTest, SaveThatCannotBeKeptWholeChangesNothingAndSaysSo) {
  fx.write(kStore, ten_entries(), 0600);
  struct Case {
    const char* name;
    std::string serial, flag, passwd;
  } const cases[] = {
      {"46-byte password", "NEW", "1", std::string(46, 'p')},
      {"line feed in the serial", "NEW\nOLD1 : 1 : " + b64("evil"), "1", "pw"},
      {"two-word auto-mount flag", "NEW", "1 x", "pw"},
      {"auto-mount flag longer than its field", "NEW", std::string(QUARN_AUTO_MOUNT_LEN, '1'), "pw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(remember(c.serial, c.passwd, c.flag), -1);
    EXPECT_EQ(fx.read(kStore), ten_entries());
    EXPECT_FALSE(fx.exists("/tmp/usb_add_dev"));
    EXPECT_FALSE(fx.exists("/tmp/usb_hotplug_event"));
  }
  EXPECT_TRUE(fx.calls("access_mtd").empty());
}

// A bad flash page under the store: a save that could not read every other
// disk's entry must not publish a store that has forgotten them.
TEST_F(StoreTest, ReadErrorOnTheOldStoreFailsTheSaveAndLeavesTheStore) {
  const std::string store = ten_entries();
  // The fault strikes at the start, early in the file and halfway. The first entry is 16 bytes
  // long, so 20 lies four bytes into the second one.
  for (const std::size_t good_bytes : {std::size_t{0}, std::size_t{20}, store.size() / 2}) {
    SCOPED_TRACE(good_bytes);
    fx.write(kStore, store, 0600);
    int rc;
    unsigned failures;
    {
      // The fault lives only in this block. It has to be gone before the store is read back for
      // the comparison.
      quarn::test::ReadFault fault(fx.host_path(kStore), good_bytes);
      rc = remember("NEW", "pw");
      failures = fault.failures();
    }
    // Proves that the save did run into the fault; without this the case could pass by reading
    // nothing.
    EXPECT_GT(failures, 0u);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(fx.read(kStore), store);
    EXPECT_FALSE(fx.exists("/tmp/usb_add_dev"));
  }
  EXPECT_TRUE(fx.calls("access_mtd").empty());
}

TEST_F(StoreTest, StoreThatCannotBeReplacedStaysAndTheHandlerIsNotSignalled) {
  fx.write(kStore, ten_entries(), 0600);
  // A directory under the draft's name blocks the file even for root. The old store must then
  // stay, and neither the hand-off file nor the tool call may follow.
  fx.mkdir("/etc/usb_unlocking_passwd.conf.new");  // the next version cannot be written
  EXPECT_EQ(remember("NEW", "pw"), -1);
  EXPECT_EQ(fx.read(kStore), ten_entries());
  EXPECT_FALSE(fx.exists("/tmp/usb_add_dev"));
  EXPECT_TRUE(fx.calls("access_mtd").empty());
}

TEST_F(StoreTest, FortyFiveBytePasswordIsStoredWholeAndReadBack) {
  const std::string pw(45, '#');
  ASSERT_EQ(remember("NAS1", pw), 0);
  EXPECT_EQ(fx.read(kStore), "NAS1 : 1 : " + b64(pw) + "\n");
  EXPECT_EQ(b64(pw).size(), 60u);
  char flag[QUARN_AUTO_MOUNT_LEN];
  char got[QUARN_PASSWD_BUF_LEN];
  EXPECT_EQ(LIB_Read_Unlocking_Passowrd("NAS1", flag, got), 0);
  EXPECT_EQ(std::string(got), pw);
  // The longest line a save writes still comes back whole.
  const std::string serial(187, 's');
  ASSERT_EQ(remember(serial, pw), 0);
  // The line feed is at offset 254, so the line is 255 characters with it, the most that
  // storable_entry lets through.
  EXPECT_EQ(fx.read(kStore).find('\n'), 254u);
  EXPECT_EQ(LIB_Read_Unlocking_Passowrd(serial.c_str(), flag, got), 0);
  EXPECT_EQ(std::string(got), pw);
  // The earlier entry now follows the longest possible line and must still be found there.
  EXPECT_EQ(LIB_Read_Unlocking_Passowrd("NAS1", flag, got), 0);
}

// The trace, the tools and the files of the appliance never see a password
// or its encoding, except the store (encoded) and the one-time file (plain).
TEST_F(StoreTest, PasswordsReachOnlyTheStoreAndTheOneTimeFile) {
  const std::string pw = "Tr0ub4dor&3";
  // Switches the trace on, so that there is output to search for the secrets.
  dbg_flag = 1;
  const auto out = capture([&] {
    EXPECT_EQ(remember("NAS1", pw), 0);
    char flag[QUARN_AUTO_MOUNT_LEN];
    char got[QUARN_PASSWD_BUF_LEN];
    EXPECT_EQ(LIB_Read_Unlocking_Passowrd("NAS1", flag, got), 0);
    EXPECT_EQ(LIB_Save_Unlocking_Passowrd("sdc", "NAS2", "0", "0neTime!", 0), 0);
  });
  // Looks for both the plain and the encoded form of each password, in the captured output, in the
  // arguments of the tools and in every regular file under the fixture's root.
  for (const std::string& secret : {pw, b64(pw), std::string("0neTime!"), b64("0neTime!")}) {
    EXPECT_EQ(out.err.find(secret), std::string::npos) << secret;
    EXPECT_EQ(out.out.find(secret), std::string::npos) << secret;
    for (const auto& call : fx.all_calls()) EXPECT_EQ(call.find(secret), std::string::npos) << call;
    for (const auto& file : fs::recursive_directory_iterator(fx.root())) {
      if (!file.is_regular_file()) continue;
      const std::string rel = file.path().string().substr(fx.root().size());
      // The two files that may hold a password: the store holds the encoded form, the one-time
      // file the plain one.
      if (rel == kStore || rel == "/tmp/unlocking_passwd") continue;
      EXPECT_EQ(quarn::test::read_host_file(file.path()).find(secret), std::string::npos) << rel;
    }
  }
  // Shows that the trace was really written. With a silent trace the searches above would prove
  // nothing.
  EXPECT_NE(out.err.find("serial_num=NAS1"), std::string::npos);
  EXPECT_EQ(fx.mode("/tmp/unlocking_passwd"), 0600);
}

// ---- one-time saves and the hand-off -----------------------------------

TEST_F(StoreTest, OneTimeSavesHandThePasswordOverAndLeaveTheStore) {
  fx.write(kStore, ten_entries(), 0600);
  // Only 1 means remember. Other values, negative ones included, take the one-time path and leave
  // the store alone.
  for (int flag : {0, 2, -1}) {
    SCOPED_TRACE(flag);
    // The old file is longer and readable by all. Neither its tail nor its mode may carry over to
    // the new password.
    fx.write("/tmp/unlocking_passwd", "a much longer earlier password", 0644);
    fx.remove("/tmp/usb_add_dev");
    fx.remove("/tmp/usb_hotplug_event");
    EXPECT_EQ(LIB_Save_Unlocking_Passowrd("sdc", "NAS2", "1", "once", flag), 0);
    EXPECT_EQ(fx.read("/tmp/unlocking_passwd"), "once");
    EXPECT_EQ(fx.mode("/tmp/unlocking_passwd"), 0600);
    EXPECT_EQ(fx.read("/tmp/usb_add_dev"), "sdc");
    EXPECT_TRUE(fx.exists("/tmp/usb_hotplug_event"));
    EXPECT_EQ(fx.read(kStore), ten_entries());
  }
  EXPECT_TRUE(fx.calls("access_mtd").empty());
}

TEST_F(StoreTest, HandOffFileIsCompleteBeforeTheMarkerIsTouched) {
  for (int remember_flag : {1, 0}) {
    SCOPED_TRACE(remember_flag);
    fx.write("/tmp/usb_add_dev", "a-much-longer-old-device-name");
    fx.write("/tmp/usb_hotplug_event", "");
    const std::string marker = fx.host_path("/tmp/usb_hotplug_event");
    // Sets the marker's times far back, so that a touch during the save can be told from the
    // file's creation a moment ago.
    utimbuf old_times{1000, 1000};
    ASSERT_EQ(::utime(marker.c_str(), &old_times), 0);

    // Non-blocking, so the read loop below ends once the queue is empty instead of waiting for
    // more events. The watch is set before the save so that it records the whole sequence.
    const int in = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(in, 0);
    ASSERT_GE(::inotify_add_watch(in, fx.host_path("/tmp").c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_ATTRIB), 0);
    EXPECT_EQ(LIB_Save_Unlocking_Passowrd("sdd", "NAS3", "1", "pw", remember_flag), 0);
    std::vector<std::pair<std::string, uint32_t>> events;
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = ::read(in, buf, sizeof buf)) > 0;) {
      // Events have varying lengths: a fixed header followed by len bytes of name. The step has to
      // add both, or the next header would be read from the middle of a name.
      for (char* p = buf; p < buf + n;) {
        const auto* e = reinterpret_cast<inotify_event*>(p);
        events.emplace_back(e->len ? e->name : "", e->mask);
        p += sizeof(inotify_event) + e->len;
      }
    }
    ::close(in);
    // The queue keeps the order in which things happened, so the indices can be compared. One
    // holds the first close after writing of the device file, the other the first event of any
    // kind on the marker.
    std::ptrdiff_t dev_closed = -1, marker_first = -1;
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i].first == "usb_add_dev" && (events[i].second & IN_CLOSE_WRITE) && dev_closed < 0)
        dev_closed = static_cast<std::ptrdiff_t>(i);
      if (events[i].first == "usb_hotplug_event" && marker_first < 0) marker_first = static_cast<std::ptrdiff_t>(i);
    }
    ASSERT_GE(dev_closed, 0);
    ASSERT_GE(marker_first, 0);
    // Whoever wakes up on the marker must find the device name already complete.
    EXPECT_LT(dev_closed, marker_first);
    EXPECT_EQ(fx.read("/tmp/usb_add_dev"), "sdd");
    struct stat st;
    ASSERT_EQ(::stat(marker.c_str(), &st), 0);
    EXPECT_GT(st.st_mtime, 1000);  // time stamps renewed
  }
}

// /tmp is shared by every process of the appliance: nothing planted there
// receives the password or redirects the hand-off. A link at the one-time
// file's name is replaced by the new file, never written through.
TEST_F(StoreTest, PlantedLinksInTmpAreNeverFollowed) {
  // A link at the one-time file is simply replaced, so that save succeeds. A link at the device
  // file makes the save fail, and one at the marker gives 256, which is what system() returns for
  // a command that exits with 1.
  struct Case {
    const char* planted;
    int remember;
    int result;
  } const cases[] = {
      {"/tmp/unlocking_passwd", 0, 0},
      {"/tmp/usb_add_dev", 0, -1},
      {"/tmp/usb_add_dev", 1, -1},
      {"/tmp/usb_hotplug_event", 0, 1 << 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.planted);
    // All three names are cleared, so that a file seen after the save comes from this case.
    for (const char* p : {"/tmp/unlocking_passwd", "/tmp/usb_add_dev", "/tmp/usb_hotplug_event"}) fx.remove(p);
    fx.write("/etc/victim", "precious");
    fx.symlink(fx.host_path("/etc/victim"), c.planted);
    EXPECT_EQ(LIB_Save_Unlocking_Passowrd("sdb", "NAS1", "1", "secret", c.remember), c.result);
    EXPECT_EQ(fx.read("/etc/victim"), "precious");
    // If the device name could not be handed over, the marker must not announce it.
    if (c.result == -1 && std::string(c.planted) != "/tmp/usb_hotplug_event") {
      EXPECT_FALSE(fx.exists("/tmp/usb_hotplug_event"));
    }
    if (c.result == 0 && std::string(c.planted) == "/tmp/unlocking_passwd") {
      struct stat st {};
      // lstat looks at the name itself. stat would follow a link that was still there and report a
      // regular file.
      ASSERT_EQ(::lstat(fx.host_path(c.planted).c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(fx.read(c.planted), "secret");
    }
  }
}

TEST_F(StoreTest, HardLinksAndFifosPlantedInTmpNeverReceiveThePassword) {
  fx.write("/etc/victim", "precious");
  // A hard link looks like any regular file and is not caught by refusing symbolic links. The
  // victim keeps its content only if the save puts a new file at the name.
  ASSERT_EQ(::link(fx.host_path("/etc/victim").c_str(), fx.host_path("/tmp/unlocking_passwd").c_str()), 0);
  EXPECT_EQ(LIB_Save_Unlocking_Passowrd("sdb", "NAS1", "1", "secret", 0), 0);
  EXPECT_EQ(fx.read("/etc/victim"), "precious");
  EXPECT_EQ(fx.read("/tmp/unlocking_passwd"), "secret");
  for (const char* p : {"/tmp/unlocking_passwd", "/tmp/usb_add_dev", "/tmp/usb_hotplug_event"}) fx.remove(p);
  // Without a reader a FIFO would block the save forever.
  ASSERT_EQ(::mkfifo(fx.host_path("/tmp/usb_add_dev").c_str(), 0644), 0);
  // Expects an error instead of a wait, and no marker after it.
  EXPECT_EQ(LIB_Save_Unlocking_Passowrd("sdb", "NAS1", "1", "secret", 0), -1);
  EXPECT_FALSE(fx.exists("/tmp/usb_hotplug_event"));
}

// Another user's file at the name keeps its bytes for whoever holds it open;
// the password goes into a new file of our own.
TEST_F(StoreTest, AnotherUsersFileInTmpDoesNotReceiveThePassword) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  fx.write("/tmp/unlocking_passwd", "theirs", 0666);
  ASSERT_EQ(::chown(fx.host_path("/tmp/unlocking_passwd").c_str(), 65534, 65534), 0);
  // This descriptor stays on the old file even when the name is given to a new one, so it shows
  // what another holder of the file would see.
  const int theirs = ::open(fx.host_path("/tmp/unlocking_passwd").c_str(), O_RDONLY);
  ASSERT_GE(theirs, 0);
  EXPECT_EQ(LIB_Save_Unlocking_Passowrd("sdb", "NAS1", "1", "secret", 0), 0);
  char buf[16] = {};
  // Six bytes, the length of "theirs": the old file was neither shortened nor overwritten.
  EXPECT_EQ(::pread(theirs, buf, sizeof buf - 1, 0), 6);
  EXPECT_STREQ(buf, "theirs");
  ::close(theirs);
  struct stat st {};
  ASSERT_EQ(::stat(fx.host_path("/tmp/unlocking_passwd").c_str(), &st), 0);
  // The file now at the name belongs to the process that saved, with a mode that shuts out all
  // others.
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(fx.read("/tmp/unlocking_passwd"), "secret");
}

// Every secret goes into a new file: a descriptor opened on the file that
// held the previous one (by a reader of the one-time file, or anyone who
// opened a store draft a killed save left behind) never sees the new secret.
TEST_F(StoreTest, DescriptorsOnAnEarlierSecretFileNeverSeeTheNextSecret) {
  // One case for each way a secret is written: the plain one-time file and the draft of the store.
  struct Case {
    const char* file;
    int remember;
  } const cases[] = {
      {"/tmp/unlocking_passwd", 0},
      {"/etc/usb_unlocking_passwd.conf.new", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fx.write(c.file, "earlier secret", 0600);
    const int earlier = ::open(fx.host_path(c.file).c_str(), O_RDONLY);
    ASSERT_GE(earlier, 0);
    EXPECT_EQ(LIB_Save_Unlocking_Passowrd("sdb", "NAS1", "1", "next secret", c.remember), 0);
    char buf[128] = {};
    const ssize_t n = ::pread(earlier, buf, sizeof buf - 1, 0);
    ::close(earlier);
    // A failed read counts as empty text. It does not matter whether the old content is still
    // there, only that the new secret does not appear.
    const std::string seen(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(seen.find("next secret"), std::string::npos) << seen;
    // The draft of the store would hold the encoded form, so the plain search alone would miss it.
    EXPECT_EQ(seen.find(b64("next secret")), std::string::npos) << seen;
  }
}

// ---- lookups ------------------------------------------------------------

TEST_F(StoreTest, LookupByFirstWord) {
  // NAS2 is listed twice and the first entry wins, even with its hint and its carriage return. The
  // BAD line holds a character outside the base64 alphabet.
  const std::string store = entry("NAS1", "first", "1") + "NAS2 : auto2 : " + b64("second") +
                            " : a hint\r\n" + "BAD : 1 : QU*=\n" + entry("NAS2", "shadowed", "9");
  fx.write(kStore, store, 0600);
  struct Case {
    std::string serial;
    int result;
    std::string auto_mount, passwd;
  } const cases[] = {
      {"NAS2", 0, "auto2", "second"},
      {"NAS1", 0, "1", "first"},
      {"NAS", -1, "0", ""},
      {"MISSING", -1, "0", ""},
      // A password that does not decode is no password, and no reason to
      // mount on its own either.
      {"BAD", -1, "0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    char flag[QUARN_AUTO_MOUNT_LEN];
    char pw[QUARN_PASSWD_BUF_LEN];
    // Without terminators in the filler, a lookup that fails to end its outputs cannot pass by
    // chance.
    std::memset(flag, 'x', sizeof flag);
    std::memset(pw, 'x', sizeof pw);
    EXPECT_EQ(LIB_Read_Unlocking_Passowrd(c.serial.c_str(), flag, pw), c.result);
    EXPECT_EQ(std::string(flag), c.auto_mount);
    EXPECT_EQ(std::string(pw), c.passwd);
  }
  fx.remove(kStore);
  char flag[QUARN_AUTO_MOUNT_LEN] = "zz";
  char pw[QUARN_PASSWD_BUF_LEN] = "zz";
  // Without a store the lookup fails with the same defaults as for an unknown serial.
  EXPECT_EQ(LIB_Read_Unlocking_Passowrd("NAS1", flag, pw), -1);
  EXPECT_STREQ(flag, "0");
  EXPECT_STREQ(pw, "");
}

TEST_F(StoreTest, LongAutoMountWordIsCutToTheCallersBuffer) {
  fx.write(kStore, "NAS1 : " + std::string(40, 'a') + " : " + b64("pw") + "\n", 0600);
  // Four bytes longer than the lookup may use. The one just past the limit is checked below and
  // must still be 'x'.
  char flag[QUARN_AUTO_MOUNT_LEN + 4];
  std::memset(flag, 'x', sizeof flag);
  char pw[QUARN_PASSWD_BUF_LEN];
  EXPECT_EQ(LIB_Read_Unlocking_Passowrd("NAS1", flag, pw), 0);
  // The word is cut to leave room for the terminator, and the password after it is still read
  // correctly.
  EXPECT_EQ(std::string(flag), std::string(QUARN_AUTO_MOUNT_LEN - 1, 'a'));
  EXPECT_EQ(flag[QUARN_AUTO_MOUNT_LEN], 'x');
  EXPECT_STREQ(pw, "pw");
}

TEST_F(StoreTest, TableLoadLooksUpOnlyRecordsWithADisk) {
  fx.write(kStore, entry("SER0", "zero") + entry("SER3", "three") + entry("SER5", "five"), 0600);
  std::strcpy(stor_info[0].map_dev, "sdb");
  std::strcpy(stor_info[0].serial_num, "SER0");
  std::strcpy(stor_info[3].map_dev, "sdc");
  std::strcpy(stor_info[3].serial_num, "SER3");
  std::strcpy(stor_info[4].map_dev, "sdd");
  std::strcpy(stor_info[4].serial_num, "NOPE");
  // A serial that is not in the store leaves the record's password as it was, rather than clearing
  // it.
  std::strcpy(stor_info[4].passwd, "kept");
  std::strcpy(stor_info[5].serial_num, "SER5");  // no disk: not looked up
  Search_Unlocking_Passwd();
  EXPECT_STREQ(stor_info[0].passwd, "zero");
  EXPECT_STREQ(stor_info[3].passwd, "three");
  EXPECT_STREQ(stor_info[4].passwd, "kept");
  EXPECT_STREQ(stor_info[5].passwd, "");
}

// ---- the store survives a save killed at any point ----------------------

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(s.substr(start, nl - start));
  // Text after the last line feed is marked, so that a torn last line cannot pass for an entry:
  // "A\nB" gives "A" and "UNTERMINATED:B".
  if (start != s.size()) lines.push_back("UNTERMINATED:" + s.substr(start));
  return lines;
}

TEST_F(StoreTest, StoreIsCompleteWheneverASaveIsKilled) {
  // Two more serials than the store holds, so the saves keep pushing entries out as well as moving
  // them to the front.
  constexpr int kSerials = 12;
  auto password_of = [](int serial, unsigned round) {
    return "secret-" + std::to_string(serial) + "-" + std::to_string(round);
  };
  std::string store;
  for (int i = 0; i < 10; ++i) store += entry("DISK" + std::to_string(i), password_of(i, 0));
  fx.write(kStore, store, 0600);
  std::string previous = store;
  int changes = 0;
  // A fixed seed gives the same delays in each run, though where a kill lands still depends on the
  // machine.
  std::mt19937 rng(12345);
  for (unsigned round = 1; round <= 200; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Runs until the parent kills it. Each round starts at another serial, round 13 at 13 % 12 =
      // 1, so the first saves of a round are not always for the same disk.
      for (unsigned k = round;; ++k) {
        const int serial = static_cast<int>(k % kSerials);
        const std::string name = "DISK" + std::to_string(serial);
        LIB_Save_Unlocking_Passowrd("sdb", name.c_str(), "1", password_of(serial, round).c_str(), 1);
      }
    }
    ::usleep(std::uniform_int_distribution<unsigned>(0, 30000)(rng));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    const std::string now = fx.read(kStore);
    const auto lines = lines_of(now);
    // The store starts with ten entries, so every complete version has ten. Fewer would mean that
    // a kill exposed a half-written file.
    ASSERT_EQ(lines.size(), 10u) << "round " << round << ":\n" << now;
    std::set<std::string> serials;
    for (const auto& line : lines) {
      sec::StoreWords words;
      ASSERT_EQ(sec::parse_store_line(line, words), 3) << line;
      serials.insert(words.serial);
      // The decoder adds no terminator. The array is zeroed and one byte longer than the limit
      // passed, so the text always ends.
      char decoded[65] = {};
      ASSERT_GE(LIB_USB_Decode_b64(decoded, words.encoded, 64), 0) << line;
      // Cuts off the four letters of "DISK" and leaves the number, which the password has to
      // contain.
      const std::string serial_no = std::string(words.serial).substr(4);
      // Each password must belong to the serial on its own line. The closing dash keeps serial 1
      // from matching a password made for serial 11.
      EXPECT_EQ(std::string(decoded).rfind("secret-" + serial_no + "-", 0), 0u) << line;
    }
    // Ten different serials, so no disk is listed twice.
    EXPECT_EQ(serials.size(), 10u) << now;
    EXPECT_EQ(fx.mode(kStore), 0600);
    // A kill before the draft takes the store's place may leave it behind. It holds passwords too,
    // so it needs the strict mode from the start.
    if (fx.exists("/etc/usb_unlocking_passwd.conf.new")) {
      EXPECT_EQ(fx.mode("/etc/usb_unlocking_passwd.conf.new"), 0600);
    }
    // Counts the rounds in which at least one save got through. The check after the loop needs
    // more than 10 of the 200, or the kills would have come before any work was done.
    if (now != previous) ++changes;
    previous = now;
  }
  EXPECT_GT(changes, 10);  // the kills did land among real saves
}

}  // namespace
