/*
 * Serves text pieces from one chunk that read(2) refills. A call first gives back the byte the
 * last view's NUL displaced, then read_piece copies to the caller, calling fill whenever the chunk
 * is used up. The kept range is forgotten only after that, so the previous view's bytes outlast
 * one more call.
 */
#include "platform/lines.h"

#include <string.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quarn::platform {

// held_ is cleared as well, since it can carry an input byte that a view's NUL displaced.
void LineReader::wipe() {
  ::explicit_bzero(chunk_, sizeof chunk_);
  ::explicit_bzero(&held_, sizeof held_);
}

bool LineReader::fill() {
  if (eof_ || fd_ < 0) return false;
  // The last view stays valid through this read: the chunk is filled on the
  // larger side of it.
  std::size_t at = 0;
  std::size_t room = kChunk;
  // With a view kept at [1000, 3000), the 1096 bytes after it beat the 1000 before it, so at
  // becomes 3000 and room 1096.
  if (kept_end_ > kept_begin_) {
    if (kept_begin_ >= kChunk - kept_end_) {
      room = kept_begin_;
    } else {
      at = kept_end_;
      room = kChunk - kept_end_;
    }
  }
  for (;;) {
    const ssize_t n = left_ == 0 ? 0 : ::read(fd_, chunk_ + at, std::min(room, left_));
    if (n > 0) {
      begin_ = at;
      end_ = at + static_cast<std::size_t>(n);
      find_nul();
      if (left_ != kUnbounded) left_ -= static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    // An error and the end both set eof_, so nothing more is read until a reset; only an error
    // sets failed_.
    failed_ = n < 0;
    eof_ = true;
    return false;
  }
}

std::optional<std::size_t> LineReader::read_piece(std::span<char> out) {
  if (out.empty()) return std::nullopt;
  const std::size_t limit = out.size() - 1;
  std::size_t len = 0;
  bool got_any = false;
  while (len < limit) {
    if (begin_ == end_ && !fill()) break;
    got_any = true;
    const std::size_t want = std::min(limit - len, end_ - begin_);
    const char* start = chunk_ + begin_;
    const void* nl = std::memchr(start, '\n', want);
    const std::size_t take =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1 : want;
    std::memcpy(out.data() + len, start, take);
    len += take;
    begin_ += take;
    if (nl) break;
  }
  out[len] = '\0';
  // Bytes gathered before a failed read are still returned, so the caller has to ask failed() as
  // well.
  if (!got_any) return std::nullopt;
  return len;
}

std::optional<std::string_view> LineReader::next_piece(std::span<char> out) {
  release();
  const auto len = read_piece(out);
  kept_begin_ = kept_end_ = 0;
  if (!len) return std::nullopt;
  return std::string_view(out.data(), std::strlen(out.data()));
}

std::optional<std::string_view> LineReader::next_line(std::span<char> out) {
  release();
  const auto len = read_piece(out);
  if (!len) {
    kept_begin_ = kept_end_ = 0;
    return std::nullopt;
  }
  bool ended = *len > 0 && out[*len - 1] == '\n';
  // Only a full buffer can have cut the line: with 8 bytes in out, seven characters without a line
  // feed start the drain, six and a line feed do not.
  if (*len == out.size() - 1) {
    char scrap[256];
    while (!ended) {
      const auto rest = read_piece(scrap);
      if (!rest) break;
      ended = *rest > 0 && scrap[*rest - 1] == '\n';
    }
  }
  kept_begin_ = kept_end_ = 0;
  return std::string_view(out.data(), std::strlen(out.data()));
}

std::optional<std::span<char>> LineReader::copied(std::span<char> out, bool whole_line) {
  const auto piece = whole_line ? next_line(out) : next_piece(out);
  if (!piece) return std::nullopt;
  return std::span<char>(out.data(), piece->size());
}

void LineReader::find_nul() {
  // nul_ is an index into the chunk, not an offset from begin_, so it stays right while begin_
  // advances.
  const void* nul = std::memchr(chunk_ + begin_, '\0', end_ - begin_);
  nul_ = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - chunk_) : end_;
}

}  // namespace quarn::platform
