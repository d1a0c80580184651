// Files, by absolute path under the root. Absent is a normal answer here, not
// an error: callers test for it and leave their fields as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/lines.h"

namespace quarn::platform {

// Owns one descriptor; closes it on destruction.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }

  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() { const int fd = fd_; fd_ = -1; return fd; }
  // 0, or -1 when the kernel reports a failure of the last write-back.
  int close();

 private:
  int fd_ = -1;
};

bool exists(std::string_view path);
bool lstat_path(std::string_view path, struct stat& st);

Fd open_read(std::string_view path);

// Opens path for writing, creating it with mode. Files sit in directories that
// every process of the appliance can write (/tmp), so a link, a FIFO or
// another user's file planted at the path is refused (empty Fd, nothing
// truncated); an accepted file gets exactly mode and is emptied.
Fd create_truncated(std::string_view path, mode_t mode);

bool write_all(int fd, std::string_view text);
bool write_all(int fd, std::span<const std::byte> bytes);
bool sync_fd(int fd);

int rename_path(std::string_view from, std::string_view to);
int remove_path(std::string_view path);
// Flushes a directory's entries, so that a rename inside it survives a crash.
void sync_dir(std::string_view path);

// Creates the file when missing (without following a link) and renews its
// time stamps: what touch(1) does for one path. 0 on success.
int touch_path(std::string_view path);

// Up to out.size() bytes from the start of a regular file, never through a
// final link; nullopt when it cannot be opened.
std::optional<std::size_t> read_prefix(std::string_view path, std::span<std::byte> out);

// The first piece (at most out.size()-1 characters) of the file's first line,
// the line feed kept; nullopt when the file cannot be opened.
std::optional<std::string_view> read_first_line(std::string_view path, std::span<char> out);

// A text file read piece by piece.
class TextFile {
 public:
  explicit TextFile(std::string_view path) : fd_(open_read(path)), lines_(fd_.get()) {}
  bool ok() const { return fd_.ok(); }
  LineReader& lines() { return lines_; }

 private:
  Fd fd_;
  LineReader lines_;
};

}  // namespace quarn::platform
