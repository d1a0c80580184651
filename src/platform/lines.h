// Line input with the semantics of a fixed C buffer: a read takes at most
// N characters (a buffer of N+1 bytes), so a longer line arrives in pieces.
// The library's file formats are defined by those piece sizes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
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
    kept_begin_ = kept_end_ = nul_ = 0;
    holding_ = false;
    eof_ = failed_ = false;
  }

  // Next piece of at most out.size()-1 characters, up to and including a line
  // feed, as fgets gives it. The view ends at the first NUL, as a C string
  // would. nullopt at the end of input, and after a failed read.
  std::optional<std::string_view> next_piece(std::span<char> out);

  // Like next_piece, but the rest of an over-long line is read and dropped,
  // so the next call starts at the next line.
  std::optional<std::string_view> next_line(std::span<char> out);

  // next_piece and next_line without the copy: a piece that lies whole in the
  // reader's own buffer is given where it lies, and out is filled only for
  // the others (one running past the buffer's end, a line cut at out's size,
  // the input's last piece). Either way the piece is the one next_piece or
  // next_line would give, a NUL follows it, and its bytes may be changed in
  // place (a parser that decodes its words where they lie). It stays valid
  // through the next read, until the one after (one given in out, while out
  // is not read into again): a list whose short rows carry the words of the
  // row before may keep them as views.
  std::optional<std::span<char>> next_piece_view(std::span<char> out) { return view(out, false); }
  std::optional<std::span<char>> next_line_view(std::span<char> out) { return view(out, true); }

  // True once a read failed (an I/O error, not the end): what came before may
  // stop anywhere, so callers treat the input as unreadable.
  bool failed() const { return failed_; }

 private:
  static constexpr std::size_t kChunk = 4096;
  // A longer piece is copied to out, so that a read always finds at least a
  // quarter of the chunk beside the piece it must keep.
  static constexpr std::size_t kLongestView = kChunk / 2;

  bool fill();
  // Raw length stored in out (NULs included); nullopt at end of input.
  std::optional<std::size_t> read_piece(std::span<char> out);
  // The views' own reading, inline: it runs once a line of every list. A
  // piece it cannot give in place is copied.
  std::optional<std::span<char>> view(std::span<char> out, bool whole_line) {
    release();
    const std::size_t max = out.empty() ? 0 : out.size() - 1;
    char* const start = chunk_ + begin_;
    const std::size_t want = std::min(end_ - begin_, max);
    void* const nl = std::memchr(start, '\n', want);
    std::size_t take = want;
    if (nl) {
      take = static_cast<std::size_t>(static_cast<char*>(nl) - start) + 1;
    } else if (whole_line || want == 0 || want < max) {
      // A line to drop the rest of, one that runs past the chunk, the end.
      return copied(out, whole_line);
    }
    if (take > kLongestView) return copied(out, whole_line);
    if (nul_ < begin_) find_nul();
    const std::size_t len = nul_ < begin_ + take ? nul_ - begin_ : take;
    kept_begin_ = begin_;
    begin_ += take;
    kept_end_ = begin_;
    held_ = chunk_[begin_];
    chunk_[begin_] = '\0';
    holding_ = true;
    return std::span<char>(start, len);
  }
  std::optional<std::span<char>> copied(std::span<char> out, bool whole_line);
  // Where the first NUL of the buffered input is, from begin_ on (end_ when
  // there is none): a view ends there, and nothing else looks for it.
  void find_nul();
  // Gives back the byte the last view's NUL was written over.
  void release() {
    if (holding_) chunk_[begin_] = held_;
    holding_ = false;
  }

  int fd_;
  std::size_t left_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  // The last view's bytes in the chunk, which no read may write over.
  std::size_t kept_begin_ = 0;
  std::size_t kept_end_ = 0;
  // No NUL lies in [begin_, nul_): the first one is at nul_ (or there is
  // none, nul_ == end_), unless nul_ < begin_, when it is still to be found.
  std::size_t nul_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  bool holding_ = false;
  char held_ = '\0';
  // One byte past the chunk, for the NUL after a view that ends with it.
  char chunk_[kChunk + 1];
};

}  // namespace quarn::platform
