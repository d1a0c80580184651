// Stopping a USB backup copy: which processes of the ps listing are
// signalled.
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "quarn.h"
#include "support/fixture.h"
#include "backup/backup_listing.h"

namespace {

using quarn::test::capture;
using quarn::test::Fixture;
using quarn::test::reset_table;
using quarn::backup::BackupListing;

constexpr char kHeader[] = "  PID USER       VSZ STAT COMMAND\n";

std::string copy_line(int pid, const std::string& tail = "") {
  return "  " + std::to_string(pid) + " admin     2968 S    cp -a /mnt/USB/USB1_a1/photos /home/backup" + tail + "\n";
}

TEST(BackupListing, FirstTwoLinesOnTheBackupPath) {
  const std::string far_cp = " " + std::string(260, 'x') + " cp";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int first, second;
  } const cases[] = {
      {"nothing listed", {}, 0, 0},
      {"one copy", {"1234 admin cp -a /mnt/USB/USB1_a1/x /home/b"}, 1234, 1234},
      {"copy and next", {"1234 admin cp /mnt/USB/USB1_a1/x /y", " 1240 admin rsync /mnt/USB/USB2_b1 /z"}, 1234, 1240},
      {"other lines between",
       {"1 root init", "1234 admin cp /mnt/USB/USB1_a1 /y", "77 root sh", "1240 x /mnt/USB/USB2"},
       1234,
       1240},
      {"first is no copy", {"1234 admin rsync /mnt/USB/USB1_a1 /y", "1240 admin cp /mnt/USB/USB2 /z"}, 0, 0},
      {"cp beyond 255 characters", {"1234 /mnt/USB/USB1_a1" + far_cp, "1240 cp /mnt/USB/USB2"}, 0, 0},
      {"long first line", {"1234 cp /mnt/USB/USB1_a1" + far_cp, "1240 cp /mnt/USB/USB2"}, 1234, 1240},
      {"next without an id", {"1234 cp /mnt/USB/USB1", "admin cp /mnt/USB/USB2"}, 1234, 1234},
      {"next with id 0", {"1234 cp /mnt/USB/USB1", "0 cp /mnt/USB/USB2"}, 1234, 1234},
      {"next with a negative id", {"1234 cp /mnt/USB/USB1", "-3 cp /mnt/USB/USB2"}, 1234, 1234},
      {"copy without an id", {"admin cp /mnt/USB/USB1", "1240 cp /mnt/USB/USB2"}, 0, 1240},
      {"id too large", {"99999999999 cp /mnt/USB/USB1"}, 0, 0},
      {"path without the USB name", {"1234 cp /mnt/USB/share1 /y"}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BackupListing listing;
    for (const auto& line : c.lines)
      if (!listing.add_line(line)) break;
    EXPECT_EQ(listing.pids().first, c.first);
    EXPECT_EQ(listing.pids().second, c.second);
  }
}

// Real processes stand in for the copies; the fake ps lists their ids.
class BackupKillTest : public testing::Test {
 protected:
  void SetUp() override { reset_table(); }
  void TearDown() override {
    for (const pid_t pid : children_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  pid_t start_sleeper() {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    children_.push_back(pid);
    return pid;
  }
  // True when the process ended on SIGTERM; false when it still runs.
  bool terminated(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 200; ++i) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        std::erase(children_, pid);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
      }
      ::usleep(5000);
    }
    return false;
  }
  bool still_running(pid_t pid) {
    ::usleep(50000);
    return ::waitpid(pid, nullptr, WNOHANG) == 0;
  }
  Fixture fx;
  std::vector<pid_t> children_;
};

TEST_F(BackupKillTest, OneListedCopyIsSignalled) {
  const pid_t copy = start_sleeper();
  const pid_t bystander = start_sleeper();
  fx.fake_tool_printing("ps", std::string(kHeader) + "    1 root      1200 S    init\n" + copy_line(copy));
  dbg_flag = 1;
  const auto out = capture([] { EXPECT_EQ(LIB_Kill_USB_Backup(), 0); });
  EXPECT_TRUE(terminated(copy));
  EXPECT_TRUE(still_running(bystander));
  EXPECT_NE(out.err.find("pid1=" + std::to_string(copy) + ",pid2=" + std::to_string(copy) + "\n"), std::string::npos);
  EXPECT_EQ(fx.all_calls(), std::vector<std::string>{"ps"});  // no grep, no kill, no shell
}

TEST_F(BackupKillTest, CopyAndTheLineAfterItAreSignalled) {
  const pid_t copy = start_sleeper();
  const pid_t next = start_sleeper();
  const pid_t later = start_sleeper();
  fx.fake_tool_printing("ps", std::string(kHeader) + copy_line(copy) + "  77 root 100 S sh\n" +
                                  "  " + std::to_string(next) + " admin 100 S find /mnt/USB/USB1_a1\n" +
                                  copy_line(later));
  EXPECT_EQ(LIB_Kill_USB_Backup(), 0);
  EXPECT_TRUE(terminated(copy));
  EXPECT_TRUE(terminated(next));
  EXPECT_TRUE(still_running(later));
}

TEST_F(BackupKillTest, NothingIsSignalledWithoutACopyFirst) {
  const pid_t first = start_sleeper();
  const pid_t copy = start_sleeper();
  for (const std::string& listing :
       {std::string(kHeader) + "  " + std::to_string(first) + " admin 100 S rsync /mnt/USB/USB1_a1 /x\n" +
            copy_line(copy),
        std::string(kHeader),
        // "cp" only past the 255 characters that decide.
        "  " + std::to_string(first) + " admin /mnt/USB/USB1_a1 " + std::string(260, 'x') + " cp\n" +
            copy_line(copy)}) {
    fx.fake_tool_printing("ps", listing);
    EXPECT_EQ(LIB_Kill_USB_Backup(), -1);
  }
  EXPECT_TRUE(still_running(first));
  EXPECT_TRUE(still_running(copy));
}

TEST_F(BackupKillTest, LongFirstLineStillTakesTheSecondIdFromTheNextLine) {
  const pid_t copy = start_sleeper();
  const pid_t next = start_sleeper();
  // Were the rest of the first line read as a line, 999 would be the second id.
  std::string first = "  " + std::to_string(copy) + " admin cp -a /mnt/USB/USB1_a1/";
  first += std::string(255 - first.size(), 'y') + "999 /mnt/USB/USB1_a1\n";
  fx.fake_tool_printing("ps", first + copy_line(next));
  EXPECT_EQ(LIB_Kill_USB_Backup(), 0);
  EXPECT_TRUE(terminated(copy));
  EXPECT_TRUE(terminated(next));
}

TEST_F(BackupKillTest, SignalThatCannotBeSentAndMissingPs) {
  const pid_t gone = start_sleeper();
  ::kill(gone, SIGKILL);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  std::erase(children_, gone);
  fx.fake_tool_printing("ps", copy_line(gone));
  EXPECT_EQ(LIB_Kill_USB_Backup(), 1 << 8);  // as kill(1) exits

  const pid_t copy = start_sleeper();
  fx.fake_tool_printing("ps", copy_line(copy) + copy_line(gone));
  EXPECT_EQ(LIB_Kill_USB_Backup(), 1 << 8);  // one of two failed
  EXPECT_TRUE(terminated(copy));

  const std::string old_path = ::getenv("PATH");
  ::setenv("PATH", fx.bin_dir().c_str(), 1);
  ::unlink((fx.bin_dir() + "/ps").c_str());
  const int result = LIB_Kill_USB_Backup();
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(result, 127 << 8);
}

}  // namespace
