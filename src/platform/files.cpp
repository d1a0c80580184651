#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/root.h"
#include "platform/stats.h"
#include "text/field.h"

namespace quarn::platform {

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

int Fd::close() {
  if (fd_ < 0) return 0;
  const int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0 || errno == EINTR ? 0 : -1;
}

bool exists(std::string_view path) {
  RootedPath p(path);
  return p.ok() && ::access(p.c_str(), F_OK) == 0;
}

bool lstat_path(std::string_view path, struct stat& st) {
  RootedPath p(path);
  return p.ok() && ::lstat(p.c_str(), &st) == 0;
}

static Fd open_rooted(std::string_view path, int flags, mode_t mode = 0) {
  RootedPath p(path);
  if (!p.ok()) return Fd();
  count_open();
  int fd;
  do {
    fd = ::open(p.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return Fd(fd);
}

Fd open_read(std::string_view path) { return open_rooted(path, O_RDONLY); }

// A handle that only names a directory: nothing is read through it, so it is
// not counted as a file opened.
static Fd open_dir_handle(std::string_view path) {
  RootedPath p(path);
  return p.ok() ? Fd(::open(p.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) : Fd();
}

Fd create_truncated(std::string_view path, mode_t mode) {
  // O_NONBLOCK keeps a FIFO planted at the path from stalling the open; no
  // O_TRUNC, so a file that fails the checks below is left as it was.
  Fd fd = open_rooted(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK, mode);
  if (!fd.ok()) return fd;
  struct stat st {};
  // Another user's file in /tmp stays readable by its owner whatever mode we
  // give it; a second hard link would expose the bytes under another name.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      st.st_nlink != 1)
    return Fd();
  // An existing file keeps its old mode through O_CREAT; a secret must not.
  if (::fchmod(fd.get(), mode) != 0 || ::ftruncate(fd.get(), 0) != 0) return Fd();
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Fd();
  return fd;
}

bool write_all(int fd, std::span<const std::byte> bytes) {
  const std::byte* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_all(int fd, std::string_view text) {
  return write_all(fd, std::as_bytes(std::span(text.data(), text.size())));
}

bool sync_fd(int fd) { return ::fsync(fd) == 0; }

int rename_path(std::string_view from, std::string_view to) {
  // One path buffer, not two: the target is named by its directory, opened
  // first, and its last component, which no file system lets be longer than
  // NAME_MAX.
  const std::size_t slash = to.rfind('/');
  const std::string_view to_dir = slash == 0 ? std::string_view("/") : text::slice(to, 0, slash);
  const std::string_view to_name = slash == std::string_view::npos ? to : text::slice(to, slash + 1);
  char name[NAME_MAX + 1];
  if (to_name.size() >= sizeof name) {
    errno = ENAMETOOLONG;
    return -1;
  }
  text::copy_into(name, to_name);
  const Fd dir = slash == std::string_view::npos ? Fd() : open_dir_handle(to_dir);
  if (slash != std::string_view::npos && !dir.ok()) return -1;
  RootedPath a(from);
  if (!a.ok()) return -1;
  return ::renameat(AT_FDCWD, a.c_str(), dir.ok() ? dir.get() : AT_FDCWD, name);
}

int remove_path(std::string_view path) {
  RootedPath p(path);
  if (!p.ok()) return -1;
  return ::remove(p.c_str());
}

void sync_dir(std::string_view path) {
  Fd dir = open_rooted(path, O_RDONLY | O_DIRECTORY);
  if (dir.ok()) ::fsync(dir.get());
}

int touch_path(std::string_view path) {
  Fd fd = open_rooted(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (!fd.ok()) return 1 << 8;  // touch(1) exits with 1
  return ::futimens(fd.get(), nullptr) == 0 ? 0 : 1 << 8;
}

std::optional<std::size_t> read_prefix(std::string_view path, std::span<std::byte> out) {
  // Only a regular file, and never through a final link: these files sit in
  // directories that every process of the appliance can write.
  Fd fd = open_rooted(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  struct stat st {};
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::optional<std::string_view> read_first_line(std::string_view path, std::span<char> out) {
  TextFile file(path);
  if (!file.ok()) return std::nullopt;
  if (!out.empty()) out[0] = '\0';
  auto line = file.lines().next_piece(out);
  return line ? *line : std::string_view();
}

}  // namespace quarn::platform
