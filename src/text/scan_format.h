// Lines read the way the C library's scanf family reads them. The kernel's
// and the tools' line formats are defined by those rules (a speed of "1.5"
// reads as 1, a value the scan does not reach keeps what it held, a word ends
// at the first blank), so every line format of the library is a short
// description on this one reader, and its rules are kept exactly, one
// directive at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "text/field.h"

namespace quarn::text {

// White space as scanf skips it: isspace in the C locale, the one the
// appliance's programs run in and the one its kernel and tools print for.
// Looked up in the library's own table rather than the C library's: every
// byte of every list goes through it, and a call per byte was the larger part
// of reading the lists (tests/unit/text_scan_test.cpp holds it to isspace and
// to sscanf's %s for all 256 bytes).
struct BlankBytes {
  bool blank[256];
  constexpr BlankBytes() : blank() {
    for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'}) blank[static_cast<unsigned char>(c)] = true;
  }
};
inline constexpr BlankBytes kBlankBytes;
constexpr bool is_blank(char c) { return kBlankBytes.blank[static_cast<unsigned char>(c)]; }
// What a line's end may carry beyond its text: white space and control
// characters (isspace or iscntrl in the C locale), as the kernel's and the
// tools' lines end in them.
constexpr bool is_line_end(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' || u == 0x7f;
}
// The value of c as a digit of base (10 or 16); -1 when it is none.
constexpr int digit_value(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

inline void skip_blanks(std::string_view& s) {
  std::size_t n = 0;
  while (n < s.size() && is_blank(s[n])) ++n;
  s.remove_prefix(n);
}
// s without the white space and control characters at its end.
inline std::string_view trim_line_end(std::string_view s) {
  while (!s.empty() && is_line_end(s.back())) s.remove_suffix(1);
  return s;
}
// The next word as %s takes it: blanks skipped, then everything up to the
// next blank; empty when the text has none (s is then empty too).
inline std::string_view take_word(std::string_view& s) {
  skip_blanks(s);
  std::size_t n = 0;
  while (n < s.size() && !is_blank(s[n])) ++n;
  const std::string_view word(s.data(), n);
  s.remove_prefix(n);
  return word;
}

class FormatScan {
 public:
  explicit FormatScan(std::string_view text) : rest_(text) {}

  // Literal text of a format: a blank matches any run of white space, none
  // included; every other character must match exactly.
  FormatScan& literal(std::string_view text) {
    for (const char c : text) {
      if (!ok_) break;
      if (is_blank(c)) {
        skip_blanks(rest_);
      } else if (!rest_.empty() && rest_.front() == c) {
        rest_.remove_prefix(1);
      } else {
        ok_ = false;
      }
    }
    return *this;
  }
  // %d: blanks skipped, an optional sign, base-10 digits (saturated to 32 bits).
  FormatScan& decimal(int32_t& out);
  // %lld: the same, saturated to 64 bits as strtoll saturates.
  FormatScan& decimal(int64_t& out);
  // %x: blanks skipped, an optional sign and 0x, hexadecimal digits.
  FormatScan& hex(uint32_t& out);
  // %s: blanks skipped, then everything up to the next blank, cut to fit out.
  FormatScan& word(std::span<char> out) {
    std::string_view w;
    if (word(w).ok_) copy_into(out, w);
    return *this;
  }
  // %s without a copy: out views the word in the scanned text.
  FormatScan& word(std::string_view& out) {
    if (!ok_) return *this;
    const std::string_view w = take_word(rest_);
    if (w.empty()) {
      ok_ = false;
    } else {
      out = w;
    }
    return *this;
  }

  // False once a directive has failed; later directives then do nothing, and
  // their targets keep their values.
  bool ok() const { return ok_; }
  // What the directives so far left unread.
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
  bool ok_ = true;
};

// A whole base-10 number at the start of text, as %d reads it.
std::optional<int32_t> parse_decimal(std::string_view text);

// A name that is exactly the text "%d" writes for a number from low to high:
// digits only, no sign, no leading zero ("05" is not a name "%d" builds).
std::optional<int> parse_exact_decimal(std::string_view text, int low, int high);

}  // namespace quarn::text
