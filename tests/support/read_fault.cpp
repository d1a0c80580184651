#include "support/read_fault.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

struct Armed {
  bool on = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::size_t good_bytes = 0;
  unsigned failures = 0;
};
Armed armed;

ssize_t real_read(int fd, void* buf, std::size_t n) { return ::syscall(SYS_read, fd, buf, n); }

}  // namespace

// Every read() of the program comes here; only the armed file is touched.
extern "C" ssize_t read(int fd, void* buf, std::size_t n) {
  struct stat st {};
  if (!armed.on || ::fstat(fd, &st) != 0 || st.st_dev != armed.dev || st.st_ino != armed.ino)
    return real_read(fd, buf, n);
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0 || static_cast<std::size_t>(at) >= armed.good_bytes) {
    ++armed.failures;
    errno = EIO;
    return -1;
  }
  const std::size_t left = armed.good_bytes - static_cast<std::size_t>(at);
  return real_read(fd, buf, n < left ? n : left);
}

namespace quarn::test {

ReadFault::ReadFault(const std::string& host_path, std::size_t good_bytes) {
  struct stat st {};
  EXPECT_EQ(::stat(host_path.c_str(), &st), 0) << host_path;
  armed = {true, st.st_dev, st.st_ino, good_bytes, 0};
}

ReadFault::~ReadFault() { armed.on = false; }

unsigned ReadFault::failures() const { return armed.failures; }

}  // namespace quarn::test
