// Files, by absolute path under the root. Absent is a normal answer here, not
// an error: callers test for it and leave their fields as they were.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/lines.h"
#include "platform/root.h"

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

// The most the library reads of any one file. The kernel's lists and the
// appliance's own files are a few KiB; past this bound the rest of a file is
// ignored, so a huge file planted at one of the paths cannot hold up a pass.
inline constexpr std::size_t kReadLimit = 1 << 20;

// Opens a regular file for reading, or gives an empty Fd. A FIFO would block
// the open or its reads for as long as no writer comes, and a device such as
// /dev/zero never ends; kernel files under /proc and /sys are regular.
Fd open_read(std::string_view path);

// Opens path for writing, creating it with mode. Files sit in directories that
// every process of the appliance can write (/tmp), so a link, a FIFO or
// another user's file planted at the path is refused (empty Fd, nothing
// truncated); an accepted file gets exactly mode and is emptied.
Fd create_truncated(std::string_view path, mode_t mode);

bool write_all(int fd, std::string_view text);
bool write_all(int fd, std::span<const std::byte> bytes);
bool sync_fd(int fd);

int remove_path(std::string_view path);

// The next version of a file, written beside it and put in its place in one
// rename, so that a reader and a crash see the old file or the new one whole.
// The draft is always a new inode, created with O_EXCL after whatever file a
// crashed writer left at its name is unlinked: nothing planted there is
// followed, and no descriptor opened on an earlier file sees the new bytes.
class Draft {
 public:
  // draft_path must be in the directory of target (a rename does not cross
  // file systems) and be this writer's alone (see per_writer_draft).
  Draft(std::string_view draft_path, std::string_view target, mode_t mode);
  ~Draft();
  Draft(const Draft&) = delete;
  Draft& operator=(const Draft&) = delete;

  bool ok() const { return fd_.ok(); }
  int fd() const { return fd_.get(); }
  // Flushes the draft to the disk, closes it and renames it over the target,
  // whose directory is then flushed. False, and the draft gone, on any failure.
  bool publish();
  // Closes and removes the draft; the target stays as it was.
  void discard();

 private:
  // The directory is held open and both files are named in it, so a Draft
  // needs no path buffer: a save's stack then holds no two 4 KiB paths.
  Fd dir_;
  char draft_name_[NAME_MAX + 1] = "";
  char target_name_[NAME_MAX + 1] = "";
  Fd fd_;
};

// "<dir>/.<name>.<pid>" for target "<dir>/<name>": a draft name that no other
// live process can share. False when it does not fit.
bool per_writer_draft(std::string_view target, std::span<char> out);

// Creates the file when missing (without following a link) and renews its
// time stamps: what touch(1) does for one path. 0 on success.
int touch_path(std::string_view path);

// Up to out.size() bytes from the start of a regular file, never through a
// final link; nullopt when it cannot be opened or a read fails.
std::optional<std::size_t> read_prefix(std::string_view path, std::span<std::byte> out);

// The first piece (at most out.size()-1 characters) of the file's first line,
// the line feed kept; nullopt when the file cannot be opened or read.
std::optional<std::string_view> read_first_line(std::string_view path, std::span<char> out);

// Whether what a reader buffered is cleared when it goes: a secret file's
// bytes must not outlive the read in the caller's stack.
enum class Contents { plain, secret };

// A text file read piece by piece, at most kReadLimit bytes of it.
class TextFile {
 public:
  explicit TextFile(std::string_view path, Contents contents = Contents::plain)
      : fd_(open_read(path)), lines_(fd_.get(), kReadLimit), secret_(contents == Contents::secret) {}
  ~TextFile() {
    if (secret_) lines_.wipe();
  }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  bool ok() const { return fd_.ok(); }
  LineReader& lines() { return lines_; }
  // A read failed: the file is as unreadable as one that cannot be opened.
  bool failed() const { return lines_.failed(); }

 private:
  Fd fd_;
  LineReader lines_;
  bool secret_;
};

}  // namespace quarn::platform
