#include "text/number_text.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace quarn::text {
namespace {

// "00" to "99": two digits a division.
struct DigitPairs {
  char text[200];
};

constexpr DigitPairs digit_pairs() {
  DigitPairs p{};
  for (int i = 0; i < 100; ++i) {
    p.text[2 * i] = static_cast<char>('0' + i / 10);
    p.text[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return p;
}

constexpr DigitPairs kDigitPairs = digit_pairs();

constexpr auto powers_of_ten() {
  struct {
    unsigned long long of[20];
  } p{};
  p.of[0] = 1;
  for (int i = 1; i < 20; ++i) p.of[i] = p.of[i - 1] * 10;
  return p;
}

constexpr auto kPowersOfTen = powers_of_ten();

std::size_t decimal_length(unsigned long long m) {
  const unsigned long long v = m | 1;  // 0 has the one digit 1 has
  // 1233 / 4096 is close under log10(2): from the bits v takes, the digits
  // it has or one fewer, which one compare settles.
  const std::size_t fewer = (static_cast<std::size_t>(std::bit_width(v)) * 1233) >> 12;
  return fewer + (v >= kPowersOfTen.of[fewer] ? 1 : 0);
}

// Puts the two digits of n < 100 just before end, one copy for both.
char* put_pair_before(char* end, unsigned n) {
  end -= 2;
  std::memcpy(end, kDigitPairs.text + 2 * n, 2);
  return end;
}

// Writes the digits of m backwards, their last one before end.
void write_digits(unsigned long long m, char* end) {
  // 64-bit division is a library call on a 32-bit target: only the digits
  // above 32 bits pay for it.
  while (m > UINT32_MAX) {
    end = put_pair_before(end, static_cast<unsigned>(m % 100));
    m /= 100;
  }
  auto low = static_cast<std::uint32_t>(m);
  while (low >= 100) {
    end = put_pair_before(end, low % 100);
    low /= 100;
  }
  if (low >= 10) {
    put_pair_before(end, low);
  } else {
    *--end = static_cast<char>('0' + low);
  }
}

}  // namespace

std::size_t decimal_into(std::span<char> out, long long v) {
  // Negated as unsigned: the smallest long long has no positive twin.
  const unsigned long long m =
      v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  const std::size_t sign = v < 0 ? 1 : 0;
  const std::size_t n = sign + decimal_length(m);
  if (n > out.size()) return 0;
  if (sign) out[0] = '-';
  write_digits(m, out.data() + n);
  return n;
}

std::size_t hex_into(std::span<char> out, unsigned long long v, std::size_t min_digits) {
  std::size_t digits = 1;
  while (digits < 16 && (v >> (4 * digits)) != 0) ++digits;
  const std::size_t n = digits > min_digits ? digits : min_digits;
  if (n > out.size() || n > kNumberTextMax) return 0;
  for (std::size_t i = n; i-- > 0; v >>= 4) out[i] = "0123456789abcdef"[v & 0xF];
  return n;
}

}  // namespace quarn::text
