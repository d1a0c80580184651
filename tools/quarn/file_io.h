// The few file idioms quarn repeats: an owned descriptor, a whole file read
// into memory, and a write that goes on until everything is out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::cli {

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes what it holds and takes fd instead.
  void reset(int fd = -1);
  int release();

 private:
  int fd_ = -1;
};

// The whole file, or nothing when it cannot be opened.
std::optional<std::string> read_file(const std::string& path);

// Writes all of text, going on after short writes and interruptions; false on
// the first real failure, with errno set by it.
bool write_all(int fd, std::string_view text);

}  // namespace quarn::cli
