#include "platform/system.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/root.h"
#include "platform/stats.h"

namespace quarn::platform {

static void pause_for(timespec left) {
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void pause_seconds(unsigned seconds) { pause_for({static_cast<time_t>(seconds), 0}); }

void pause_microseconds(unsigned microseconds) {
  pause_for({static_cast<time_t>(microseconds / 1000000),
             static_cast<long>(microseconds % 1000000) * 1000});
}

int terminate_process(int pid) { return ::kill(pid, SIGTERM); }

int open_lock_file(std::string_view path) {
  RootedPath p(path);
  if (!p.ok()) return -1;
  count_open(path);
  // Exactly O_CREAT | O_RDWR: callers own this descriptor and may pass it on.
  return ::open(p.c_str(), O_CREAT | O_RDWR, 0644);
}

int record_lock(int fd, int cmd, int type, int64_t offset, int whence, int64_t len) {
  struct flock64 lock {};
  lock.l_type = static_cast<short>(type);
  lock.l_whence = static_cast<short>(whence);
  lock.l_start = offset;
  lock.l_len = len;
  return ::fcntl(fd, cmd, &lock);
}

bool names_open_file(std::string_view path, int fd) {
  RootedPath p(path);
  struct stat by_path {};
  struct stat by_fd {};
  return p.ok() && ::stat(p.c_str(), &by_path) == 0 && ::fstat(fd, &by_fd) == 0 &&
         by_path.st_dev == by_fd.st_dev && by_path.st_ino == by_fd.st_ino;
}

int close_fd(int fd) { return ::close(fd); }

static bool wait_for_lock(int fd, int cmd) {
  int rc;
  do {
    rc = record_lock(fd, cmd, F_WRLCK, 0, SEEK_SET, 0);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

ExclusiveLock::ExclusiveLock(std::string_view path) {
  RootedPath p(path);
  if (!p.ok()) return;
  count_open(path);
  // Never through a link, and never a FIFO that would block the open.
  const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular && (wait_for_lock(fd, F_OFD_SETLKW) || (errno == EINVAL && wait_for_lock(fd, F_SETLKW64)))) {
    fd_ = fd;
    return;
  }
  ::close(fd);
}

ExclusiveLock::~ExclusiveLock() {
  // Closing releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace quarn::platform
