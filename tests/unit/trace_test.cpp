/*
 * Checks that debug_printf is silent while tracing is off and otherwise writes a prefix with the
 * active device, then the text, to the error stream. dbg_flag and active_dev are global, so each
 * test begins with reset_table().
 */
#include <cstring>

#include <gtest/gtest.h>

#include "quarn.h"
#include "support/fixture.h"

namespace {

using quarn::test::capture;
using quarn::test::reset_table;

TEST(Trace, SilentUnlessSwitchedOn) {
  reset_table();
  const auto o = capture([] { EXPECT_EQ(debug_printf("scan", 12, "size=%lld\n", 2048LL), 0); });
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "");
}

TEST(Trace, PrefixCarriesPositionAndActiveDevice) {
  struct Case {
    const char* dev;
    const char* expected;
  } const cases[] = {
      {"sdb", "[scan:12:sdb] size=2048\n"},
      {"", "[scan:12:] size=2048\n"},
  };
  for (const auto& c : cases) {
    reset_table();
    dbg_flag = 1;
    std::strcpy(active_dev, c.dev);
    const auto o = capture([] { EXPECT_EQ(debug_printf("scan", 12, "size=%lld\n", 2048LL), 0); });
    EXPECT_EQ(o.err, c.expected);
    EXPECT_EQ(o.out, "");
  }
  reset_table();
}

TEST(Trace, UnterminatedLabelIsCutAtItsWidth) {
  reset_table();
  dbg_flag = 1;
  // Fills the label to its last byte, with no terminator, so the prefix must stop at 16 characters
  // by width alone.
  std::memset(active_dev, 'D', sizeof active_dev);
  const auto o = capture([] { debug_printf("f", 1, "x"); });
  reset_table();
  EXPECT_EQ(o.err, "[f:1:" + std::string(16, 'D') + "] x");
}

}  // namespace
