// Saves killed at random moments, hundreds of times. After every kill the
// unlock password store is exactly the store before the save that was running
// or the store after it, and the device report is absent-or-old or a whole,
// well-formed new document. /etc, /tmp and /var/www each sit on a file system
// of their own, as on the appliance, where a rename between them fails.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "../unit/xml_check.h"
#include "quarn.h"
#include "support/fixture.h"
#include "support/table_test.h"

namespace {

using quarn::test::Fixture;

constexpr char kStore[] = "/etc/usb_unlocking_passwd.conf";
constexpr char kReport[] = "/var/www/xml/usb_info.xml";
constexpr int kKills = 300;

// A tmpfs over a directory of the fixture for the life of the object.
class TmpfsMount {
 public:
  explicit TmpfsMount(std::string dir) : dir_(std::move(dir)) {
    ok_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8m,mode=0755") == 0;
    if (!ok_) error_ = std::strerror(errno);
  }
  ~TmpfsMount() {
    if (ok_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  std::string dir_;
  bool ok_ = false;
  std::string error_;
};

// Saves completed by the child, counted where the parent can read them after
// the kill.
class SharedCounter {
 public:
  SharedCounter()
      : value_(static_cast<volatile unsigned*>(
            ::mmap(nullptr, sizeof(unsigned), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {
    *value_ = 0;
  }
  ~SharedCounter() { ::munmap(const_cast<unsigned*>(value_), sizeof(unsigned)); }
  unsigned get() const { return *value_; }
  void set(unsigned v) { *value_ = v; }

 private:
  volatile unsigned* value_;
};

class CrashSafety : public quarn::test::CleanTableTest {
 protected:
  void SetUp() override {
    CleanTableTest::SetUp();
    fx.fake_tool("access_mtd", "");
  }

  // Each of /etc, /tmp and /var/www on a tmpfs of its own; false (and the
  // reason in why) where this process may not mount.
  bool separate_file_systems(std::string& why) {
    for (const char* dir : {"/etc", "/tmp", "/var/www"}) {
      mounts_.push_back(std::make_unique<TmpfsMount>(fx.host_path(dir)));
      if (!mounts_.back()->ok()) {
        why = std::string("cannot mount a tmpfs on ") + dir + ": " + mounts_.back()->error();
        return false;
      }
    }
    fx.mkdir("/var/www/xml");
    struct stat etc {}, tmp {};
    ::stat(fx.host_path("/etc").c_str(), &etc);
    ::stat(fx.host_path("/tmp").c_str(), &tmp);
    return etc.st_dev != tmp.st_dev;
  }

  // Microseconds from the fork of a child to the end of its third save: the
  // kills are spread over that span, so they land before, between and inside
  // saves however slow the machine (an emulator, valgrind) makes them.
  template <typename Save>
  unsigned span_of_three_saves(Save save) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
      for (unsigned k = 0; k < 3; ++k) save(k);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const auto took = std::chrono::steady_clock::now() - start;
    return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
  }

  // Runs body (which never returns) in a child, kills it after a random pause
  // of up to max_pause_us and reaps it. The pause starts once the child runs:
  // on a loaded machine a fork can take longer to be scheduled than a whole
  // save, and kills timed from the fork would then mostly land before body.
  template <typename Body>
  void run_and_kill(std::mt19937& rng, unsigned max_pause_us, Body body) {
    int running[2];
    ASSERT_EQ(::pipe(running), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(running[0]);
      const char ready = 1;
      if (::write(running[1], &ready, 1) != 1) ::_exit(1);
      body();
      ::_exit(0);
    }
    ::close(running[1]);
    char ready = 0;
    while (::read(running[0], &ready, 1) < 0 && errno == EINTR) {
    }
    ::close(running[0]);
    ::usleep(std::uniform_int_distribution<unsigned>(0, max_pause_us)(rng));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
  }

  // A member of the derived class, so unmounted before the base class's
  // fixture removes its tree.
  std::vector<std::unique_ptr<TmpfsMount>> mounts_;
};

// ---- the unlock password store ------------------------------------------

std::string encoded(const std::string& passwd) {
  char out[64] = {};
  EXPECT_GE(LIB_USB_Encode_b64(out, passwd.c_str(), sizeof out), 0);
  return out;
}

struct Save {
  std::string serial, flag, passwd;
};

// The store a save makes of the store before it: its entry first, then the
// other disks' lines, ten lines in all.
std::string store_after(const std::string& before, const Save& s) {
  std::string next = s.serial + " : " + s.flag + " : " + encoded(s.passwd) + "\n";
  int lines = 1;
  std::size_t start = 0;
  while (lines < 10 && start < before.size()) {
    const std::size_t nl = before.find('\n', start);
    const std::string line = before.substr(start, nl - start);
    start = nl == std::string::npos ? before.size() : nl + 1;
    if (line.substr(0, line.find(' ')) == s.serial) continue;
    next += line + "\n";
    ++lines;
  }
  return next;
}

// The k-th save of a round: twelve disks in turn, so entries move up, are
// replaced and fall off the end.
Save save_of(unsigned round, unsigned k) {
  const unsigned disk = (round * 7 + k) % 12;
  return {"DISK" + std::to_string(disk), std::to_string(k % 3), "pw-" + std::to_string(round) + "-" +
                                                                     std::to_string(k)};
}

TEST_F(CrashSafety, StoreIsTheOldOrTheNewOneWhenEtcAndTmpAreSeparateFileSystems) {
  std::string why;
  if (!separate_file_systems(why)) GTEST_SKIP() << why;

  const unsigned span = span_of_three_saves([](unsigned k) {
    LIB_Save_Unlocking_Passowrd("sdb", "CAL", "1", std::to_string(k).c_str(), 1);
  });
  std::string store;
  for (int i = 0; i < 10; ++i) store += "OLD" + std::to_string(i) + " : 1 : " + encoded("old") + "\n";
  fx.write(kStore, store, 0600);
  std::mt19937 rng(20240601);
  SharedCounter done;
  int landed_inside = 0;  // kills that left a save half done (the draft behind)
  // The draft lives for a small part of a save, so a run can pass without a
  // kill inside one; it then goes on, for a bounded while, until one lands.
  unsigned rounds = 0;
  for (unsigned round = 0; round < kKills || (landed_inside == 0 && round < 4 * kKills); ++round) {
    ++rounds;
    done.set(0);
    run_and_kill(rng, 2 * span, [&] {
      for (unsigned k = 0;; ++k) {
        const Save s = save_of(round, k);
        LIB_Save_Unlocking_Passowrd("sdb", s.serial.c_str(), s.flag.c_str(), s.passwd.c_str(), 1);
        done.set(k + 1);
      }
    });
    std::string expected = store;
    for (unsigned k = 0; k < done.get(); ++k) expected = store_after(expected, save_of(round, k));
    const std::string next = store_after(expected, save_of(round, done.get()));
    const std::string now = fx.read(kStore);
    ASSERT_TRUE(now == expected || now == next)
        << "kill " << round << " after " << done.get() << " saves:\n" << now << "\nexpected:\n" << expected;
    ASSERT_EQ(fx.mode(kStore), 0600);
    if (fx.exists("/etc/usb_unlocking_passwd.conf.new")) {
      ++landed_inside;
      EXPECT_EQ(fx.mode("/etc/usb_unlocking_passwd.conf.new"), 0600);
    }
    store = now;
  }
  // The lookup reads what the last kill left.
  char flag[QUARN_AUTO_MOUNT_LEN];
  char pw[QUARN_PASSWD_BUF_LEN];
  const std::string first = store.substr(0, store.find(' '));
  EXPECT_EQ(LIB_Read_Unlocking_Passowrd(first.c_str(), flag, pw), 0);
  EXPECT_EQ(std::string(pw).rfind("pw-", 0), 0u) << pw;
  // Some kills must have landed inside a save, or this proved nothing.
  EXPECT_GT(landed_inside, 0);
  std::printf("store: %u kills survived, %d of them inside a save (kills within 2 x %u us)\n", rounds, landed_inside,
              span);
}

// ---- the device report ----------------------------------------------------

std::string hint_of(unsigned round, unsigned k) { return "round-" + std::to_string(round) + "-" + std::to_string(k); }

// The k-th report of a round: the disk's hint numbers it, and every tenth
// report has a second disk, so the document's length changes too.
void set_table(unsigned round, unsigned k) {
  DeviceRecord& d = stor_info[0];
  std::strcpy(d.map_dev, "sdb");
  std::strcpy(d.manufacturer, "ACME");
  std::strcpy(d.product, "Drive");
  std::strcpy(d.serial_num, "NAS1");
  std::strcpy(d.lock_state, "locked");
  std::strcpy(d.password_hint, hint_of(round, k).c_str());
  DeviceRecord& e = stor_info[1];
  std::memset(&e, 0, sizeof e);
  if (k % 10 == 9) {
    std::strcpy(e.map_dev, "sdc");
    std::strcpy(e.lock_state, "locked");
    std::strcpy(e.password_hint, std::string(60, 'x').c_str());
  }
}

void check_report(Fixture& fx, const std::string& text, unsigned round, unsigned done, const std::string& old) {
  if (text == old) return;
  ASSERT_EQ(quarn::test::xml_errors(fx.host_path(kReport)), "") << text;
  ASSERT_GE(text.size(), 10u);
  ASSERT_EQ(text.substr(text.size() - 10), "</config>\n") << text;
  const std::string hint = quarn::test::xml_string(fx.host_path(kReport), "/config/usb[1]/password_hint");
  ASSERT_TRUE(hint == hint_of(round, done) || (done > 0 && hint == hint_of(round, done - 1)))
      << "kill " << round << " after " << done << " reports: " << hint;
}

TEST_F(CrashSafety, ReportIsNeverHalfWritten) {
  std::string why;
  const bool separate = separate_file_systems(why);
  if (!separate) {
    // The report stays within one directory; it is checked on the fixture's
    // own file system then.
    mounts_.clear();
  }
  fx.write("/etc/mtab", "/dev/sdb1 /mnt/USB/USB1_b1 vfat rw 0 0\n");
  const unsigned span = span_of_three_saves([](unsigned k) {
    set_table(0, k);
    LIB_Save_USB_Information();
  });
  fx.remove(kReport);
  std::mt19937 rng(7);
  SharedCounter done;
  std::string report;  // absent at first
  int changed = 0;
  for (unsigned round = 0; round < kKills; ++round) {
    done.set(0);
    run_and_kill(rng, 2 * span, [&] {
      for (unsigned k = 0;; ++k) {
        set_table(round, k);
        LIB_Save_USB_Information();
        done.set(k + 1);
      }
    });
    const bool exists = fx.exists(kReport);
    const std::string now = exists ? fx.read(kReport) : "";
    if (!exists) {
      ASSERT_EQ(report, "") << "a report that existed went missing at kill " << round;
    } else {
      check_report(fx, now, round, done.get(), report);
      if (HasFatalFailure()) return;
    }
    if (now != report) ++changed;
    report = now;
  }
  EXPECT_GT(changed, kKills / 3);
  std::printf("report: %d kills survived (%s), %d changed the report (kills within 2 x %u us)\n", kKills,
              separate ? "own file system" : "fixture's file system", changed, span);
}

}  // namespace
