// Saves racing each other, as the hot-plug handler and the web interface
// make them: two and then three writers save over and over while a reader
// takes every version it can. Each version read must be one whole save, no
// save may fail because another ran, and no entry a save did not touch may be
// lost. The runs are bounded in rounds and in time, so a slow machine ends
// them sooner with fewer rounds.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <new>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "../unit/xml_check.h"
#include "quarn.h"
#include "support/fixture.h"

namespace {

using quarn::test::Fixture;
using Clock = std::chrono::steady_clock;

constexpr char kStore[] = "/etc/usb_unlocking_passwd.conf";
constexpr char kReport[] = "/var/www/xml/usb_info.xml";
constexpr int kRounds = 300;                      // saves per writer
constexpr auto kTimeBound = std::chrono::seconds(60);  // per run, whatever the rounds done
constexpr int kUntouched = 4;                     // store entries no writer saves

// Counters the writers and the reader share across fork.
struct Shared {
  std::atomic<int> writers_left{0};
  std::atomic<int> rounds{0};         // saves done, all writers together
  std::atomic<int> rounds_of[3] = {}; // saves done by each writer
  std::atomic<int> failed_saves{0};   // saves that returned anything but 0
  std::atomic<int> reads{0};          // versions the reader took
  std::atomic<int> bad_reads{0};      // versions that were not one whole save
  std::atomic<int> missing{0};        // reads that found no file at all
  char first_bad[2048];
};
static_assert(std::atomic<int>::is_always_lock_free, "counters are shared between processes");

Shared* make_shared() {
  void* mem = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  EXPECT_NE(mem, MAP_FAILED);
  return new (mem) Shared;
}

void note_bad(Shared& shared, const std::string& text) {
  if (shared.bad_reads++ == 0) std::snprintf(shared.first_bad, sizeof shared.first_bad, "%s", text.c_str());
}

// The file's bytes as one reader sees them, through one descriptor; false
// when there was no file.
bool read_whole(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  char buf[8192];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return true;
}

// Runs `writers` writer processes (each calling write_round for its rounds,
// until the time bound) and one reader calling check on every version it
// reads until the writers are done. Returns when all have ended.
template <typename Write, typename Check>
void race(Shared& shared, int writers, const std::string& path, Write write_round, Check check) {
  shared.writers_left = writers;
  const auto deadline = Clock::now() + kTimeBound;
  std::vector<pid_t> children;
  std::fflush(stdout);
  std::fflush(stderr);
  for (int w = 0; w < writers; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int k = 0; k < kRounds && Clock::now() < deadline; ++k) {
        if (write_round(w, k) != 0) ++shared.failed_saves;
        ++shared.rounds;
        ++shared.rounds_of[w];
      }
      --shared.writers_left;
      ::_exit(0);
    }
    children.push_back(pid);
  }
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    std::string text;
    while (shared.writers_left.load() > 0) {
      if (!read_whole(path, text)) {
        ++shared.missing;
        continue;
      }
      ++shared.reads;
      check(text);
    }
    ::_exit(0);
  }
  children.push_back(reader);
  for (const pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
}

// ---- the unlock password store ---------------------------------------------

std::string encoded(const std::string& passwd) {
  char out[64] = {};
  EXPECT_GE(LIB_USB_Encode_b64(out, passwd.c_str(), sizeof out), 0);
  return out;
}

// Writer w saves its two disks in turn, each time with a new password.
std::string writer_serial(int w, int k) { return "W" + std::to_string(w) + "D" + std::to_string(k % 2); }
std::string writer_password(int w, int k) { return "pw-" + std::to_string(w) + "-" + std::to_string(k); }
std::string untouched_serial(int i) { return "KEEP" + std::to_string(i); }
std::string untouched_line(int i) { return untouched_serial(i) + " : 1 : " + encoded("keep-" + std::to_string(i)); }

// A whole store: every line an entry of a known disk, each disk once, every
// untouched entry present as it was.
std::string store_fault(const std::string& text, int writers) {
  if (text.empty() || text.back() != '\n') return "not ended by a line feed";
  std::set<std::string> serials;
  int untouched = 0;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    const std::string line = text.substr(start, nl - start);
    const std::string serial = line.substr(0, line.find(' '));
    if (!serials.insert(serial).second) return "disk twice: " + serial;
    if (serial.rfind("KEEP", 0) == 0) {
      if (line != untouched_line(std::stoi(serial.substr(4)))) return "untouched entry changed: " + line;
      ++untouched;
      continue;
    }
    bool known = false;
    for (int w = 0; w < writers; ++w) known = known || serial == writer_serial(w, 0) || serial == writer_serial(w, 1);
    if (!known || line.find(" : 1 : ") != serial.size()) return "not an entry: " + line;
  }
  if (untouched != kUntouched) return "untouched entries lost";
  return "";
}

TEST(ConcurrentSaves, StoreVersionsAreWholeAndNoEntryIsLost) {
  for (const int writers : {2, 3}) {
    SCOPED_TRACE(std::to_string(writers) + " writers");
    Fixture fx;
    fx.fake_tool("access_mtd", "");
    std::string store;
    for (int i = 0; i < kUntouched; ++i) store += untouched_line(i) + "\n";
    fx.write(kStore, store, 0600);
    Shared& shared = *make_shared();
    const auto start = Clock::now();
    race(
        shared, writers, fx.host_path(kStore),
        [](int w, int k) {
          return LIB_Save_Unlocking_Passowrd("sdb", writer_serial(w, k).c_str(), "1", writer_password(w, k).c_str(), 1);
        },
        [&shared, writers](const std::string& text) {
          const std::string fault = store_fault(text, writers);
          if (!fault.empty()) note_bad(shared, fault + "\n" + text);
        });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    EXPECT_EQ(shared.failed_saves.load(), 0);
    EXPECT_EQ(shared.bad_reads.load(), 0) << shared.first_bad;
    EXPECT_EQ(shared.missing.load(), 0);
    // Every disk holds the password of its last save: no save was undone by
    // another that read the store before it.
    const std::string final_store = fx.read(kStore);
    EXPECT_EQ(store_fault(final_store, writers), "") << final_store;
    for (int w = 0; w < writers; ++w) {
      const int done = shared.rounds_of[w].load();
      EXPECT_GT(done, 10);
      // The last round of each of the writer's two disks.
      for (const int last : {done - 1, done - 2}) {
        if (last < 0) continue;
        char flag[QUARN_AUTO_MOUNT_LEN];
        char pw[QUARN_PASSWD_BUF_LEN];
        ASSERT_EQ(LIB_Read_Unlocking_Passowrd(writer_serial(w, last).c_str(), flag, pw), 0) << writer_serial(w, last);
        EXPECT_EQ(std::string(pw), writer_password(w, last));
      }
    }
    EXPECT_GT(shared.reads.load(), 0);
    std::printf("store, %d writers: %d saves in %.1f s, %d failed; %d versions read, %d torn, %d missing\n", writers,
                shared.rounds.load(), seconds, shared.failed_saves.load(), shared.reads.load(),
                shared.bad_reads.load(), shared.missing.load());
    ::munmap(&shared, sizeof(Shared));
  }
}

// ---- the device report ------------------------------------------------------

std::string hint_of(int w, int k) { return "w" + std::to_string(w) + "-r" + std::to_string(k); }

// Writer w's table in round k: its hint numbers the save, and every tenth
// round has a second disk, so the document's length changes too.
void set_table(int w, int k) {
  quarn::test::reset_table();
  DeviceRecord& d = stor_info[0];
  std::strcpy(d.map_dev, "sdb");
  std::strcpy(d.serial_num, "NAS1");
  std::strcpy(d.lock_state, "locked");
  std::strcpy(d.password_hint, hint_of(w, k).c_str());
  if (k % 10 == 9) {
    DeviceRecord& e = stor_info[1];
    std::strcpy(e.map_dev, "sdc");
    std::strcpy(e.lock_state, "locked");
    std::strcpy(e.password_hint, std::string(60, 'x').c_str());
  }
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(ConcurrentSaves, ReportReadersSeeOnlyWholeDocuments) {
  for (const int writers : {2, 3}) {
    SCOPED_TRACE(std::to_string(writers) + " writers");
    Fixture fx;
    fx.mkdir("/var/www/xml");
    // The documents a save can publish: one disk, or two every tenth round;
    // the hint tells which writer and round made it.
    std::string one_disk, two_disks;
    set_table(0, 0);
    ASSERT_EQ(LIB_Save_USB_Information(), 0);
    one_disk = fx.read(kReport);
    set_table(0, 9);
    ASSERT_EQ(LIB_Save_USB_Information(), 0);
    two_disks = fx.read(kReport);
    ASSERT_EQ(quarn::test::xml_errors(fx.host_path(kReport)), "");
    auto expected = [&](int w, int k) {
      const std::string& base = k % 10 == 9 ? two_disks : one_disk;
      const std::string from = "<password_hint>" + hint_of(0, k % 10 == 9 ? 9 : 0) + "<";
      return replaced(base, from, "<password_hint>" + hint_of(w, k) + "<");
    };

    Shared& shared = *make_shared();
    const auto start = Clock::now();
    race(
        shared, writers, fx.host_path(kReport),
        [](int w, int k) {
          set_table(w, k);
          return LIB_Save_USB_Information();
        },
        [&](const std::string& text) {
          const std::size_t at = text.find("<password_hint>w");
          int w = -1, k = -1;
          if (at == std::string::npos || std::sscanf(text.c_str() + at, "<password_hint>w%d-r%d<", &w, &k) != 2 ||
              text != expected(w, k))
            note_bad(shared, text);
        });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    EXPECT_EQ(shared.failed_saves.load(), 0);
    EXPECT_EQ(shared.bad_reads.load(), 0) << shared.first_bad;
    EXPECT_EQ(shared.missing.load(), 0);
    // Every draft was either published or removed.
    EXPECT_EQ(quarn::test::run_command("ls -A '" + fx.host_path("/var/www/xml") + "'"), "usb_info.xml\n");
    EXPECT_GT(shared.reads.load(), 0);
    EXPECT_GT(shared.rounds.load() / writers, 10);
    std::printf("report, %d writers: %d saves in %.1f s, %d failed; %d documents read, %d broken, %d missing\n",
                writers, shared.rounds.load(), seconds, shared.failed_saves.load(), shared.reads.load(),
                shared.bad_reads.load(), shared.missing.load());
    ::munmap(&shared, sizeof(Shared));
  }
}

}  // namespace
