// Caller locks: one holder at a time across processes, also while the
// releasing process removes the lock file under its waiters.
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "quarn.h"
#include "support/fixture.h"

namespace {

using quarn::test::Fixture;

class FileLockTest : public testing::Test {
 protected:
  // Paths are the appliance's, taken under the fixture's root by the library.
  std::string path() const { return "/tmp/work.lock"; }
  std::string host() const { return fx.host_path(path()); }
  Fixture fx;
};

TEST_F(FileLockTest, CreatesTheFileUnderTheUmaskAndRemovesItOnRelease) {
  for (mode_t mask : {022, 027}) {
    const mode_t old = ::umask(mask);
    const int fd = LOCK_FILE(path().c_str());
    ::umask(old);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(::stat(host().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(UNLOCK_FILE(fd, path().c_str()), 0);
    EXPECT_FALSE(fx.exists("/tmp/work.lock"));
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // the descriptor is closed
    EXPECT_EQ(errno, EBADF);
  }
  const int fd = LOCK_FILE(path().c_str());
  ASSERT_EQ(::unlink(host().c_str()), 0);
  EXPECT_EQ(UNLOCK_FILE(fd, path().c_str()), -1);
  EXPECT_EQ(LOCK_FILE("/no/such/dir/x.lock"), -1);
}

TEST_F(FileLockTest, LockRegFillsTheDescriptionGiven) {
  const int fd = LOCK_FILE(path().c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(file_lock_reg(fd, F_SETLK64, F_UNLCK, 0, SEEK_SET, 0), 0);
  EXPECT_EQ(file_lock_reg(fd, F_SETLK64, F_RDLCK, 10, SEEK_SET, 5), 0);
  EXPECT_EQ(file_lock_reg(fd, F_SETLK64, F_WRLCK, 0, 99, 0), -1);  // bad whence
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(file_lock_reg(-1, F_SETLK64, F_WRLCK, 0, SEEK_SET, 0), -1);
  EXPECT_EQ(UNLOCK_FILE(fd, path().c_str()), 0);
}

// A child that takes the lock, reports "L" on its pipe, waits for a byte from
// the test, then releases and exits.
struct Locker {
  pid_t pid = -1;
  int report = -1;
  int command = -1;

  static Locker start(const std::string& path) {
    int up[2], down[2];
    EXPECT_EQ(::pipe(up), 0);
    EXPECT_EQ(::pipe(down), 0);
    Locker l;
    l.pid = ::fork();
    if (l.pid == 0) {
      ::close(up[0]);
      ::close(down[1]);
      const int fd = LOCK_FILE(path.c_str());
      if (fd < 0 || ::write(up[1], "L", 1) != 1) ::_exit(2);
      char c;
      if (::read(down[0], &c, 1) != 1) ::_exit(3);
      ::_exit(UNLOCK_FILE(fd, path.c_str()) == 0 ? 0 : 4);
    }
    ::close(up[1]);
    ::close(down[0]);
    l.report = up[0];
    l.command = down[1];
    return l;
  }
  bool reported(int timeout_ms) const {
    pollfd p{report, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) != 1) return false;
    char c;
    return ::read(report, &c, 1) == 1 && c == 'L';
  }
  int release() {
    EXPECT_EQ(::write(command, "R", 1), 1);
    return reap();
  }
  // Waits for the child without a command: for one that was killed, whose
  // pipe would answer a write with SIGPIPE.
  int reap() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(report);
    ::close(command);
    return status;
  }
};

TEST_F(FileLockTest, WaiterGetsTheLockOnlyAfterTheHolderReleasesIt) {
  const int fd = LOCK_FILE(path().c_str());
  ASSERT_GE(fd, 0);
  Locker waiter = Locker::start(path());
  EXPECT_FALSE(waiter.reported(300));
  EXPECT_EQ(UNLOCK_FILE(fd, path().c_str()), 0);
  EXPECT_TRUE(waiter.reported(5000));
  EXPECT_EQ(waiter.release(), 0);
}

TEST_F(FileLockTest, HolderThatExitsReleasesTheLockAndLeavesTheFile) {
  Locker first = Locker::start(path());
  ASSERT_TRUE(first.reported(5000));
  ::kill(first.pid, SIGKILL);
  first.reap();
  EXPECT_TRUE(fx.exists("/tmp/work.lock"));
  const int fd = LOCK_FILE(path().c_str());
  EXPECT_GE(fd, 0);
  EXPECT_EQ(UNLOCK_FILE(fd, path().c_str()), 0);
}

// The lock file's own time stamp is no business of the lock: one dated past
// 2038 (a clock set late, a file restored from elsewhere) is locked as any.
TEST_F(FileLockTest, LockFileDatedPast2038IsLocked) {
  fx.write(path(), "");
  const timespec late[2] = {{2208988800, 0}, {2208988800, 0}};  // 2040-01-01
  ASSERT_EQ(::utimensat(AT_FDCWD, host().c_str(), late, 0), 0);
  const std::string p = path();
  // Run apart, so that a lock that never returns fails the case instead of
  // hanging the suite.
  const int status = quarn::test::run_in_child([&p] {
    ::alarm(60);
    const int fd = LOCK_FILE(p.c_str());
    return fd >= 0 && UNLOCK_FILE(fd, p.c_str()) == 0 ? 0 : 1;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A waiter blocked on the file that the holder removes on release, and a
// newcomer that creates the file anew: only one of them may hold the lock.
TEST_F(FileLockTest, RemovalUnderAWaiterKeepsOneHolderAtATime) {
  const int fd = LOCK_FILE(path().c_str());
  ASSERT_GE(fd, 0);
  Locker waiter = Locker::start(path());
  ASSERT_FALSE(waiter.reported(200));  // blocked on the old file by now
  ASSERT_EQ(UNLOCK_FILE(fd, path().c_str()), 0);
  Locker newcomer = Locker::start(path());

  Locker* lockers[] = {&waiter, &newcomer};
  int first = -1;
  for (int round = 0; round < 100 && first < 0; ++round) {
    for (int i = 0; i < 2 && first < 0; ++i)
      if (lockers[i]->reported(50)) first = i;
  }
  ASSERT_GE(first, 0);
  Locker& holder = *lockers[first];
  Locker& other = *lockers[1 - first];
  EXPECT_FALSE(other.reported(300)) << "two processes hold the lock";
  EXPECT_EQ(holder.release(), 0);
  EXPECT_TRUE(other.reported(5000));
  EXPECT_EQ(other.release(), 0);
}

TEST_F(FileLockTest, ManyProcessesNeverOverlap) {
  const std::string inside = fx.host_path("/tmp/inside");
  std::vector<pid_t> workers;
  for (int w = 0; w < 4; ++w) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      for (int i = 0; i < 150; ++i) {
        const int fd = LOCK_FILE(path().c_str());
        if (fd < 0) ::_exit(2);
        const int mark = ::open(inside.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (mark < 0) ::_exit(1);  // somebody else is inside
        ::close(mark);
        ::usleep(100);
        ::unlink(inside.c_str());
        UNLOCK_FILE(fd, path().c_str());
      }
      ::_exit(0);
    }
    workers.push_back(pid);
  }
  for (const pid_t pid : workers) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
}

}  // namespace
