// Line input with the semantics of a fixed C buffer: a read takes at most
// N characters (a buffer of N+1 bytes), so a longer line arrives in pieces.
// The library's file formats are defined by those piece sizes.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace quarn::platform {

// No bound on the bytes read: for a tool's output, which ends with the tool.
inline constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

class LineReader {
 public:
  // At most limit bytes are read from fd; input past them is never seen.
  explicit LineReader(int fd = -1, std::size_t limit = kUnbounded) : fd_(fd), left_(limit) {}
  // Clears the buffered input (explicit_bzero: a store the compiler keeps).
  void wipe();
  void reset(int fd, std::size_t limit = kUnbounded) {
    fd_ = fd;
    left_ = limit;
    begin_ = end_ = 0;
    eof_ = failed_ = false;
  }

  // Next piece of at most out.size()-1 characters, up to and including a line
  // feed, as fgets gives it. The view ends at the first NUL, as a C string
  // would. nullopt at the end of input, and after a failed read.
  std::optional<std::string_view> next_piece(std::span<char> out);

  // Like next_piece, but the rest of an over-long line is read and dropped,
  // so the next call starts at the next line.
  std::optional<std::string_view> next_line(std::span<char> out);

  // True once a read failed (an I/O error, not the end): what came before may
  // stop anywhere, so callers treat the input as unreadable.
  bool failed() const { return failed_; }

 private:
  bool fill();
  // Raw length stored in out (NULs included); nullopt at end of input.
  std::optional<std::size_t> read_piece(std::span<char> out);

  int fd_;
  std::size_t left_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  char chunk_[4096];
};

}  // namespace quarn::platform
