#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "report/plain_run.h"

namespace {

using quarn::report::is_plain;
using quarn::report::plain_run;

// What needs no escaping, said byte by byte.
bool plain_by_rule(unsigned char b) { return b >= 0x20 && b <= 0x7F && b != '&' && b != '<' && b != '>'; }

std::size_t run_by_rule(const std::string& text) {
  std::size_t n = 0;
  while (n < text.size() && plain_by_rule(static_cast<unsigned char>(text[n]))) ++n;
  return n;
}

// The run read with and without a copy; the copy must hold the run and
// never be written past the text's length.
std::size_t checked_run(const std::string& text) {
  const std::size_t n = plain_run(text);
  std::string copy(text.size() + 16, '#');
  EXPECT_EQ(plain_run(text, copy.data()), n) << testing::PrintToString(text);
  EXPECT_EQ(copy.substr(0, n), text.substr(0, n)) << testing::PrintToString(text);
  EXPECT_EQ(copy.substr(text.size()), std::string(16, '#')) << testing::PrintToString(text) << ": copied past the text";
  return n;
}

TEST(PlainRun, EveryByteAtEveryPlaceOfAWord) {
  for (int b = 0; b < 256; ++b) EXPECT_EQ(is_plain(static_cast<char>(b)), plain_by_rule(static_cast<unsigned char>(b))) << b;
  // Neighbours one step from the bytes the word test singles out, so a
  // carry or a borrow between bytes would show.
  const std::string fillers = {' ', '%', '\'', ';', '=', '?', '\x7F', 'a'};
  for (char filler : fillers) {
    for (std::size_t len = 1; len <= 2 * sizeof(unsigned long) + 3; ++len) {
      for (std::size_t at = 0; at < len; ++at) {
        for (int b = 0; b < 256; ++b) {
          std::string text(len, filler);
          text[at] = static_cast<char>(b);
          const std::size_t want = plain_by_rule(static_cast<unsigned char>(b)) ? len : at;
          ASSERT_EQ(checked_run(text), want) << "byte " << b << " at " << at << " of " << len << " filler "
                                             << static_cast<int>(filler);
        }
      }
    }
  }
  EXPECT_EQ(checked_run(""), 0u);
}

TEST(PlainRun, RandomTextsStopWhereTheRuleDoes) {
  std::mt19937 rng(20261230);
  for (int n = 0; n < 20000; ++n) {
    std::string text(rng() % 40, '\0');
    // Mostly plain, as values are, with anything at all now and then.
    for (char& c : text) c = static_cast<char>(rng() % 16 == 0 ? rng() % 256 : 0x20 + rng() % 0x60);
    ASSERT_EQ(checked_run(text), run_by_rule(text)) << testing::PrintToString(text);
  }
}

}  // namespace
