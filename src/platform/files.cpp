#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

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
  count_open(path);
  int fd;
  do {
    fd = ::open(p.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return Fd(fd);
}

static bool is_regular(const Fd& fd) {
  struct stat st {};
  return fd.ok() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
}

Fd open_read(std::string_view path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it changes
  // nothing for the regular file that is all this accepts.
  Fd fd = open_rooted(path, O_RDONLY | O_NONBLOCK);
  if (is_regular(fd)) return fd;
  // Not a file to read: as unreadable as one that refused the open.
  if (fd.ok()) errno = EINVAL;
  return Fd();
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

int remove_path(std::string_view path) {
  RootedPath p(path);
  if (!p.ok()) return -1;
  return ::remove(p.c_str());
}

namespace {

struct DirAndName {
  std::string_view dir;
  std::string_view name;
};

DirAndName split_path(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", path};
  return {slash == 0 ? std::string_view("/") : text::slice(path, 0, slash), text::slice(path, slash + 1)};
}

}  // namespace

Draft::Draft(std::string_view draft_path, std::string_view target, mode_t mode) {
  const DirAndName draft = split_path(draft_path);
  const DirAndName into = split_path(target);
  if (draft.dir != into.dir || draft.name.empty() || into.name.empty() || !text::copy_whole(draft_name_, draft.name) ||
      !text::copy_whole(target_name_, into.name))
    return;
  // Read-only: enough to create, rename and remove in it, and to flush it.
  dir_ = open_rooted(into.dir, O_RDONLY | O_DIRECTORY);
  if (!dir_.ok()) return;
  // unlink, not remove: a directory at the name stays and fails the create.
  ::unlinkat(dir_.get(), draft_name_, 0);
  count_open(draft_path);
  fd_ = Fd(::openat(dir_.get(), draft_name_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  // The umask must not widen or narrow what the file is meant to be.
  if (fd_.ok() && ::fchmod(fd_.get(), mode) != 0) discard();
}

Draft::~Draft() {
  if (fd_.ok()) discard();
}

bool Draft::publish() {
  if (!fd_.ok()) return false;
  const bool synced = sync_fd(fd_.get());
  if (fd_.close() != 0 || !synced || ::renameat(dir_.get(), draft_name_, dir_.get(), target_name_) != 0) {
    ::unlinkat(dir_.get(), draft_name_, 0);
    return false;
  }
  ::fsync(dir_.get());
  return true;
}

void Draft::discard() {
  fd_.close();
  if (dir_.ok()) ::unlinkat(dir_.get(), draft_name_, 0);
}

bool per_writer_draft(std::string_view target, std::span<char> out) {
  const std::size_t slash = target.rfind('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view dir(target.data(), slash);
  const std::string_view name(target.data() + slash + 1, target.size() - slash - 1);
  const int n = std::snprintf(out.data(), out.size(), "%.*s/.%.*s.%ld", static_cast<int>(dir.size()), dir.data(),
                              static_cast<int>(name.size()), name.data(), static_cast<long>(::getpid()));
  return n > 0 && static_cast<std::size_t>(n) < out.size();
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
  if (!is_regular(fd)) return std::nullopt;
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::optional<std::string_view> read_first_line(std::string_view path, std::span<char> out) {
  TextFile file(path);
  if (!file.ok()) return std::nullopt;
  if (!out.empty()) out[0] = '\0';
  auto line = file.lines().next_piece(out);
  if (file.failed()) return std::nullopt;
  return line ? *line : std::string_view();
}

}  // namespace quarn::platform
