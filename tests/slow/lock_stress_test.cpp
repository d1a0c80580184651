// Caller locks under load: eight processes take one lock in turn, five
// hundred times each. Every holder proves it is alone with a marker file
// created exclusively, and every release removes the lock file while others
// wait on it.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "quarn.h"
#include "support/fixture.h"

namespace {

constexpr int kProcesses = 8;
constexpr int kRounds = 500;

struct Shared {
  std::atomic<int> waiting{0};         // processes inside LOCK_FILE
  std::atomic<int> overlaps{0};        // rounds that found the marker taken
  std::atomic<int> removed_under{0};   // releases with others waiting
  std::atomic<int> failures{0};        // LOCK_FILE or UNLOCK_FILE failed
};
static_assert(std::atomic<int>::is_always_lock_free, "counters are shared between processes");

TEST(LockStress, EightProcessesNeverOverlapWhileReleasesRemoveTheFile) {
  quarn::test::Fixture fx;
  const char* lock_path = "/tmp/stress.lock";
  const std::string marker = fx.host_path("/tmp/inside");
  void* mem = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  Shared* shared = new (mem) Shared;

  std::vector<pid_t> workers;
  for (int w = 0; w < kProcesses; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid != 0) {
      workers.push_back(pid);
      continue;
    }
    for (int round = 0; round < kRounds; ++round) {
      ++shared->waiting;
      const int fd = LOCK_FILE(lock_path);
      --shared->waiting;
      if (fd < 0) {
        ++shared->failures;
        continue;
      }
      const int mark = ::open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
      if (mark < 0) {
        ++shared->overlaps;
      } else {
        ::close(mark);
        // Some work: longer now and then, so that waiters pile up.
        ::usleep(round % 25 == w ? 2000 : 50);
        ::unlink(marker.c_str());
      }
      if (shared->waiting.load() > 0) ++shared->removed_under;
      if (UNLOCK_FILE(fd, lock_path) != 0) ++shared->failures;
    }
    ::_exit(0);
  }
  for (const pid_t pid : workers) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  EXPECT_EQ(shared->overlaps.load(), 0);
  EXPECT_EQ(shared->failures.load(), 0);
  // Most releases happen with others waiting on the file being removed.
  EXPECT_GT(shared->removed_under.load(), kProcesses * kRounds / 2);
  EXPECT_FALSE(fx.exists("/tmp/stress.lock"));
  std::printf("lock: %d rounds, %d overlaps, %d releases with others waiting\n",
              kProcesses * kRounds, shared->overlaps.load(), shared->removed_under.load());
  ::munmap(mem, sizeof(Shared));
}

}  // namespace
