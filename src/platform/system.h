// The remaining operating-system calls: pauses, signals and record locks.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarn::platform {

void pause_seconds(unsigned seconds);
void pause_microseconds(unsigned microseconds);

// Sends the default termination signal. 0, or -1 with errno set.
int terminate_process(int pid);

// Opens (creating with 0644 less the umask) a lock file. -1 when it cannot.
int open_lock_file(std::string_view path);
// One fcntl record-lock request with the 64-bit description.
int record_lock(int fd, int cmd, int type, int64_t offset, int whence, int64_t len);
// True when path still names the file open on fd (same device and inode).
bool names_open_file(std::string_view path, int fd);
int close_fd(int fd);

// An exclusive lock on a lock file that is never removed, held for the life
// of the object: writers of one file take it in turn, each waiting for the
// one before. The lock belongs to the open file description, so two threads
// of one process exclude each other too (on kernels older than 3.15, which
// lack such locks, the process-wide kind is taken).
class ExclusiveLock {
 public:
  explicit ExclusiveLock(std::string_view path);
  ~ExclusiveLock();
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace quarn::platform
