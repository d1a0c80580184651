/*
 * Checks the number writers decimal_into and hex_into, with snprintf as the reference. Two tests
 * write into a buffer filled with '#', so that both the text and the first byte behind it can be
 * checked; the third gives rooms of chosen sizes and expects 0 and no change where the text does
 * not fit. The writers add no terminator, so the returned length alone tells where the text ends.
 */
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/number_text.h"

namespace {

using quarn::text::decimal_into;
using quarn::text::hex_into;
using quarn::text::kNumberTextMax;

// Every power of ten and its neighbours, the edges of 32 and 64 bits (where
// the writer changes its division), and a spread of random values.
std::vector<long long> decimal_cases() {
  std::vector<long long> v = {0, LLONG_MAX, LLONG_MIN, LLONG_MIN + 1, INT32_MAX, INT32_MIN,
                              static_cast<long long>(UINT32_MAX), static_cast<long long>(UINT32_MAX) + 1,
                              -static_cast<long long>(UINT32_MAX), -static_cast<long long>(UINT32_MAX) - 1,
                              1700000000, 976657408};
  // The bound keeps 10 * p - 1 and the step p *= 10 from overflowing. For p = 100 the inner loop
  // adds 99, 100, 101 and 999, each with its negative.
  for (long long p = 1; p <= LLONG_MAX / 10; p *= 10) {
    for (long long q : {p - 1, p, p + 1, 10 * p - 1}) {
      v.push_back(q);
      v.push_back(-q);
    }
  }
  // A fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 rng(20261230);
  // Shifting by 0 to 63 bits spreads the values over all lengths; unshifted ones would nearly all
  // have 18 or 19 digits.
  for (int i = 0; i < 2000; ++i) v.push_back(static_cast<long long>(rng() >> (rng() % 64)));
  return v;
}

std::string printf_text(const char* fmt, auto... args) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  return std::string(buf, static_cast<std::size_t>(n));
}

TEST(NumberText, DecimalIsWhatPercentLldWrites) {
  for (long long v : decimal_cases()) {
    // Four spare bytes keep out[n] inside the array even for a text of the greatest length.
    char out[kNumberTextMax + 4];
    std::memset(out, '#', sizeof out);
    const std::size_t n = decimal_into(out, v);
    EXPECT_EQ(std::string(out, n), printf_text("%lld", v)) << v;
    EXPECT_EQ(out[n], '#') << v << ": written past its text";
  }
}

TEST(NumberText, HexIsWhatZeroPaddedPercentLlxWrites) {
  const unsigned long long values[] = {0, 1, 0xa, 0xf, 0x10, 0x2672, 0xabcd, 0xffff, 0x12345, UINT32_MAX,
                                       0x123456789abcdefULL, ULLONG_MAX};
  for (unsigned long long v : values) {
    // The width is a minimum, not a cut: 0x12345 at width 4 stays "12345".
    for (int width : {0, 1, 4, 8, 16, 20}) {
      char out[kNumberTextMax + 4];
      std::memset(out, '#', sizeof out);
      const std::size_t n = hex_into(out, v, static_cast<std::size_t>(width));
      EXPECT_EQ(std::string(out, n), printf_text("%0*llx", width, v)) << v << " width " << width;
      EXPECT_EQ(out[n], '#') << v << ": written past its text";
    }
  }
}

TEST(NumberText, TextThatDoesNotFitLeavesTheRoomUntouched) {
  struct Case {
    std::size_t room;
    long long value;
    std::size_t written;
  } const cases[] = {
      {0, 0, 0}, {1, 7, 1}, {1, 10, 0}, {1, -1, 0}, {2, -1, 2}, {10, 1700000000, 10}, {9, 1700000000, 0},
      {20, LLONG_MIN, 20}, {19, LLONG_MIN, 0},
  };
  for (const auto& c : cases) {
    std::string room(c.room, '#');
    EXPECT_EQ(decimal_into(std::span(room.data(), room.size()), c.value), c.written) << c.value;
    EXPECT_EQ(room.substr(c.written), std::string(c.room - c.written, '#')) << c.value;
  }
  char four[4] = {'#', '#', '#', '#'};
  // Padding counts towards the fit: "000a" needs four bytes, so three are refused although "a"
  // alone would go in.
  EXPECT_EQ(hex_into(std::span(four, 3), 0xa, 4), 0u);
  EXPECT_EQ(hex_into(four, 0xa, 4), 4u);
  EXPECT_EQ(std::string(four, 4), "000a");
  EXPECT_EQ(hex_into(four, 0xa, kNumberTextMax + 1), 0u);  // wider than any number
}

}  // namespace
