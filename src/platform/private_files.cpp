#include "platform/private_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/root.h"
#include "platform/stats.h"

namespace quarn::platform {
namespace {

// O_NONBLOCK keeps a FIFO planted at the path from stalling the open; it has
// no effect on the regular files that pass the checks below.
Fd open_no_follow(std::string_view path, int flags, mode_t mode) {
  RootedPath p(path);
  if (!p.ok()) return Fd();
  count_open();
  int fd;
  do {
    fd = ::open(p.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return Fd(fd);
}

bool is_plain_file(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Fd create_private(std::string_view path, mode_t mode) {
  // No O_TRUNC: a file that fails the checks is left exactly as it was.
  Fd fd = open_no_follow(path, O_WRONLY | O_CREAT, mode);
  if (!fd.ok()) return fd;
  struct stat st {};
  // Another user's file in /tmp stays readable by its owner whatever mode we
  // give it; a second hard link would expose the bytes under another name.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      st.st_nlink != 1)
    return Fd();
  if (::fchmod(fd.get(), mode) != 0 || ::ftruncate(fd.get(), 0) != 0) return Fd();
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Fd();
  return fd;
}

std::optional<std::size_t> read_prefix_no_follow(std::string_view path, std::span<std::byte> out) {
  Fd fd = open_no_follow(path, O_RDONLY, 0);
  if (!fd.ok() || !is_plain_file(fd.get())) return std::nullopt;
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace quarn::platform
