// Advisory whole-file locks that callers use to keep one another out of a
// shared piece of work. The releasing process removes the lock file, so a
// waiter can be granted its lock on a file that no longer has the name; it
// then starts again on whatever the path names now, which keeps one holder
// at a time.
#include <fcntl.h>

#include "platform/files.h"
#include "platform/system.h"
#include "quarn.h"
#include "text/field.h"

extern "C" {

int file_lock_reg(int fd, int cmd, int type, int64_t offset, int whence, int64_t len) {
  return quarn::platform::record_lock(fd, cmd, type, offset, whence, len);
}

int LOCK_FILE(const char* path) {
  namespace pf = quarn::platform;
  const std::string_view name = quarn::text::c_text(path);
  for (;;) {
    const int fd = pf::open_lock_file(name);
    if (fd < 0) return -1;
    // A failed wait (a signal, a deadlock the kernel saw) returns the
    // descriptor unlocked, as callers have always been given it.
    if (file_lock_reg(fd, F_SETLKW64, F_WRLCK, 0, SEEK_SET, 0) != 0) return fd;
    if (pf::names_open_file(name, fd)) return fd;
    // Granted on a file its holder removed on release: not the lock any
    // more. Closing drops it.
    pf::close_fd(fd);
  }
}

int UNLOCK_FILE(int fd, const char* path) {
  namespace pf = quarn::platform;
  // Removed while still locked: anyone who opens the path from now on gets a
  // new file, and anyone granted the old one sees that it lost its name.
  const int removed = pf::remove_path(quarn::text::c_text(path));
  file_lock_reg(fd, F_SETLKW64, F_UNLCK, 0, SEEK_SET, 0);
  pf::close_fd(fd);
  return removed == 0 ? 0 : -1;
}

}  // extern "C"
