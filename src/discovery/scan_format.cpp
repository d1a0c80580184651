#include "discovery/scan_format.h"

#include <cctype>

#include "text/field.h"

namespace quarn::discovery {
namespace {

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

int digit_value(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

void skip_blanks(std::string_view& s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
}

// Sign and digits of one number; the magnitude saturates at 2^32 so that
// neither conversion can wrap into a plausible value.
std::optional<int64_t> take_number(std::string_view& s, int base) {
  skip_blanks(s);
  std::string_view t = s;
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (base == 16 && t.size() >= 3 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') &&
      digit_value(t[2], 16) >= 0)
    t.remove_prefix(2);
  if (t.empty() || digit_value(t.front(), base) < 0) return std::nullopt;
  int64_t value = 0;
  while (!t.empty() && digit_value(t.front(), base) >= 0) {
    if (value <= INT64_C(0xffffffff)) value = value * base + digit_value(t.front(), base);
    t.remove_prefix(1);
  }
  if (value > INT64_C(0x100000000)) value = INT64_C(0x100000000);
  s = t;
  return negative ? -value : value;
}

}  // namespace

FormatScan& FormatScan::literal(std::string_view text) {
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

FormatScan& FormatScan::decimal(int32_t& out) {
  if (!ok_) return *this;
  const auto v = take_number(rest_, 10);
  if (!v) {
    ok_ = false;
  } else {
    out = *v > INT32_MAX ? INT32_MAX : *v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(*v);
  }
  return *this;
}

FormatScan& FormatScan::hex(uint32_t& out) {
  if (!ok_) return *this;
  const auto v = take_number(rest_, 16);
  if (!v) {
    ok_ = false;
  } else {
    // As strtoul: a negative value is the wrapped magnitude; too large saturates.
    const int64_t m = *v < 0 ? -*v : *v;
    const uint32_t magnitude = m > INT64_C(0xffffffff) ? UINT32_MAX : static_cast<uint32_t>(m);
    out = *v < 0 && magnitude != UINT32_MAX ? 0u - magnitude : magnitude;
  }
  return *this;
}

FormatScan& FormatScan::word(std::span<char> out) {
  if (!ok_) return *this;
  skip_blanks(rest_);
  std::size_t n = 0;
  while (n < rest_.size() && !is_blank(rest_[n])) ++n;
  if (n == 0) {
    ok_ = false;
    return *this;
  }
  text::copy_into(out, quarn::text::slice(rest_, 0, n));
  rest_.remove_prefix(n);
  return *this;
}

std::optional<int32_t> parse_decimal(std::string_view text) {
  int32_t value = 0;
  if (!FormatScan(text).decimal(value).ok()) return std::nullopt;
  return value;
}

}  // namespace quarn::discovery
