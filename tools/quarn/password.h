// The unlock password: read from standard input only, never echoed, held in a
// fixed buffer that is wiped when it goes away.
#pragma once

#include <cstddef>
#include <string_view>

namespace quarn::cli {

class Password {
 public:
  static constexpr std::size_t kMaxBytes = 1023;

  Password() = default;
  ~Password();
  Password(const Password&) = delete;
  Password& operator=(const Password&) = delete;

  // Reads one line from fd, without its line end. When fd is a terminal,
  // writes `prompt` to standard error and turns echo off while reading (and
  // back on if a signal ends or stops the program meanwhile, off again when
  // it is continued). Failure when nothing can be read, or the line is empty,
  // too long or holds a NUL byte; reading stops at the first such byte, so
  // at most kMaxBytes + 1 bytes are read.
  void read_line(int fd, std::string_view prompt);

  const char* c_str() const { return buf_; }
  std::size_t size() const { return size_; }

 private:
  char buf_[kMaxBytes + 1] = {};
  std::size_t size_ = 0;
};

}  // namespace quarn::cli
