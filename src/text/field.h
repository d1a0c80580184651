// Bounded text into fixed C fields. Every write of a record field goes
// through these, so no call site can overrun one.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

namespace quarn::text {

// Copies as much of src as fits, NUL-terminated; the bytes of dst behind the
// terminator keep their old content. Returns the stored length.
inline std::size_t copy_into(std::span<char> dst, std::string_view src) {
  if (dst.empty()) return 0;
  const std::size_t n = src.size() < dst.size() - 1 ? src.size() : dst.size() - 1;
  if (n > 0) std::memmove(dst.data(), src.data(), n);
  dst[n] = '\0';
  return n;
}

// Copies src only when it fits whole, NUL-terminated; otherwise dst is left
// empty and the result is false. For names where a cut one would name
// something else (a device name cut to its field is another device's).
inline bool copy_whole(std::span<char> dst, std::string_view src) {
  if (dst.empty()) return false;
  if (src.size() >= dst.size()) {
    dst[0] = '\0';
    return false;
  }
  copy_into(dst, src);
  return true;
}

// A NUL-terminated field read back as text: never past its width, even when a
// caller left it unterminated.
template <std::size_t N>
inline std::string_view field_text(const char (&field)[N]) {
  return std::string_view(field, ::strnlen(field, N));
}

// A part of s, clamped to its end. Unlike substr it cannot throw, so the
// library needs nothing of the C++ runtime for it.
inline std::string_view slice(std::string_view s, std::size_t pos,
                              std::size_t n = std::string_view::npos) {
  if (pos > s.size()) pos = s.size();
  const std::size_t left = s.size() - pos;
  return std::string_view(s.data() + pos, n < left ? n : left);
}

// Whether s begins with prefix. The standard's starts_with goes through
// substr, whose range check stays an out-of-line throw of the C++ runtime in
// an unoptimised build; the library needs nothing of that runtime.
inline bool starts_with(std::string_view s, std::string_view prefix) { return slice(s, 0, prefix.size()) == prefix; }

inline std::string_view c_text(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// snprintf into dst; false when the text was cut (dst then holds the cut text).
bool format_into(std::span<char> dst, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace quarn::text
