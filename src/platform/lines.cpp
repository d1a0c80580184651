#include "platform/lines.h"

#include <string.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quarn::platform {

void LineReader::wipe() { ::explicit_bzero(chunk_, sizeof chunk_); }

bool LineReader::fill() {
  if (eof_ || fd_ < 0) return false;
  for (;;) {
    const ssize_t n = left_ == 0 ? 0 : ::read(fd_, chunk_, std::min(sizeof chunk_, left_));
    if (n > 0) {
      begin_ = 0;
      end_ = static_cast<std::size_t>(n);
      if (left_ != kUnbounded) left_ -= end_;
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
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
  if (!got_any) return std::nullopt;
  return len;
}

std::optional<std::string_view> LineReader::next_piece(std::span<char> out) {
  if (!read_piece(out)) return std::nullopt;
  return std::string_view(out.data(), std::strlen(out.data()));
}

std::optional<std::string_view> LineReader::next_line(std::span<char> out) {
  const auto len = read_piece(out);
  if (!len) return std::nullopt;
  bool ended = *len > 0 && out[*len - 1] == '\n';
  if (*len == out.size() - 1) {
    char scrap[256];
    while (!ended) {
      const auto rest = read_piece(scrap);
      if (!rest) break;
      ended = *rest > 0 && scrap[*rest - 1] == '\n';
    }
  }
  return std::string_view(out.data(), std::strlen(out.data()));
}

}  // namespace quarn::platform
