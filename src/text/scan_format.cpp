#include "text/scan_format.h"

namespace quarn::text {
namespace {

struct Number {
  bool negative = false;
  uint64_t magnitude = 0;
};

// Sign and digits of one number; the magnitude saturates at cap so that no
// conversion can wrap into a plausible value. The base is fixed at compile
// time, so that a decimal digit is told by one range test.
template <int base>
[[gnu::always_inline]] inline std::optional<Number> take_number(std::string_view& s, uint64_t cap) {
  skip_blanks(s);
  std::string_view t = s;
  Number n;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    n.negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (base == 16 && t.size() >= 3 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') &&
      digit_value(t[2], 16) >= 0)
    t.remove_prefix(2);
  // magnitude * base + digit passes cap exactly when magnitude passes
  // cap / base, or equals it and digit passes cap % base: no division per digit.
  const auto b = static_cast<uint64_t>(base);
  const uint64_t most = cap / b;
  const uint64_t last = cap % b;
  std::size_t i = 0;
  for (; i < t.size(); ++i) {
    int v;
    if constexpr (base == 10) {
      v = static_cast<unsigned char>(t[i] - '0') <= 9 ? t[i] - '0' : -1;
    } else {
      v = digit_value(t[i], base);
    }
    if (v < 0) break;
    const auto digit = static_cast<uint64_t>(v);
    if (n.magnitude < most) {
      n.magnitude = n.magnitude * b + digit;  // below cap whatever the digit
    } else {
      n.magnitude = n.magnitude > most || digit > last ? cap : n.magnitude * b + digit;
    }
  }
  if (i == 0) return std::nullopt;
  t.remove_prefix(i);
  s = t;
  return n;
}

constexpr uint64_t kCap32 = UINT64_C(0x100000000);
constexpr uint64_t kCap64 = UINT64_C(0x8000000000000000);

}  // namespace

FormatScan& FormatScan::decimal(int32_t& out) {
  if (!ok_) return *this;
  const auto n = take_number<10>(rest_, kCap32);
  if (!n) {
    ok_ = false;
  } else if (n->negative) {
    out = n->magnitude > UINT64_C(0x80000000) ? INT32_MIN : static_cast<int32_t>(-static_cast<int64_t>(n->magnitude));
  } else {
    out = n->magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n->magnitude);
  }
  return *this;
}

FormatScan& FormatScan::decimal(int64_t& out) {
  if (!ok_) return *this;
  const auto n = take_number<10>(rest_, kCap64);
  if (!n) {
    ok_ = false;
  } else if (n->negative) {
    out = n->magnitude >= kCap64 ? INT64_MIN : -static_cast<int64_t>(n->magnitude);
  } else {
    out = n->magnitude > INT64_MAX ? INT64_MAX : static_cast<int64_t>(n->magnitude);
  }
  return *this;
}

FormatScan& FormatScan::hex(uint32_t& out) {
  if (!ok_) return *this;
  const auto n = take_number<16>(rest_, kCap32);
  if (!n) {
    ok_ = false;
  } else {
    // As strtoul: a negative value is the wrapped magnitude; too large saturates.
    const uint32_t magnitude = n->magnitude > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n->magnitude);
    out = n->negative && magnitude != UINT32_MAX ? 0u - magnitude : magnitude;
  }
  return *this;
}

std::optional<int32_t> parse_decimal(std::string_view text) {
  int32_t value = 0;
  if (!FormatScan(text).decimal(value).ok()) return std::nullopt;
  return value;
}

std::optional<int> parse_exact_decimal(std::string_view text, int low, int high) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > high) return std::nullopt;
  }
  if (value < low) return std::nullopt;
  return value;
}

}  // namespace quarn::text
