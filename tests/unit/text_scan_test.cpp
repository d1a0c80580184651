// The one scanf-exact reader every line format is described on. The C
// library itself is the reference: each directive must leave what sscanf
// leaves, on the lines the kernel and the tools print and on the edges
// between them.
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "text/scan_format.h"

namespace {

namespace tx = quarn::text;

TEST(FormatScan, AgreesWithTheCLibraryOnTheListFormats) {
  const char* const lines[] = {
      "T:  Bus=01 Lev=00 Prnt=00 Port=03 Cnt=00 Dev#=  1 Spd=480  MxCh= 2",
      "T:  Bus=02 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  3 Spd=1.5  MxCh= 0",
      "T:  Bus=02 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  3 Spd=10000 MxCh= 0",
      "T:Bus=01 Lev=00",               // a blank of the format matches none
      "  T:  Bus=01 Lev=00",           // but the line must begin with the text
      "T:  Bus=1 Lev=00 Prnt=00 Port=x Cnt=4",
      "T:  Bus=+7 Lev=-1 Prnt=00 Port=04",
      "T:  Bus=",
      "P:  Vendor=0bc2 ProdID=ab38 Rev= 1.00",
  };
  for (const char* line : lines) {
    int ref[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
    const int n = std::sscanf(line, "T:  Bus=%d Lev=%d Prnt=%d Port=%d Cnt=%d Dev#=%d Spd=%d  MxCh=%d", &ref[0],
                              &ref[1], &ref[2], &ref[3], &ref[4], &ref[5], &ref[6], &ref[7]);
    int32_t got[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
    tx::FormatScan scan(line);
    scan.literal("T:  Bus=").decimal(got[0]).literal(" Lev=").decimal(got[1]).literal(" Prnt=").decimal(got[2])
        .literal(" Port=").decimal(got[3]).literal(" Cnt=").decimal(got[4]).literal(" Dev#=").decimal(got[5])
        .literal(" Spd=").decimal(got[6]).literal("  MxCh=").decimal(got[7]);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(got[k], ref[k]) << line << " #" << k;
    EXPECT_EQ(scan.ok(), n == 8) << line;
  }
  const char* const product_lines[] = {
      "P:  Vendor=0bc2 ProdID=AB38 Rev= 1.00\n", "P:  Vendor=0x1f ProdID=zz Rev=1", "P:  Vendor=fff0 ProdID=fff1 Rev=10.01",
      "P:  Vendor= -1 ProdID=12", "P: Vendor=12",
  };
  for (const char* line : product_lines) {
    unsigned ref_vid = 7, ref_pid = 7;
    char ref_rev[64] = "old";
    std::sscanf(line, "P:  Vendor=%x ProdID=%x Rev=%s", &ref_vid, &ref_pid, ref_rev);
    uint32_t vid = 7, pid = 7;
    char rev[16] = "old";
    tx::FormatScan(line).literal("P:  Vendor=").hex(vid).literal(" ProdID=").hex(pid).literal(" Rev=").word(rev);
    EXPECT_EQ(vid, ref_vid) << line;
    EXPECT_EQ(pid, ref_pid) << line;
    EXPECT_STREQ(rev, ref_rev) << line;
  }
}

TEST(FormatScan, HexAndWords) {
  uint32_t vid = 7, pid = 7;
  char rev[16] = "old";
  EXPECT_TRUE(tx::FormatScan("P:  Vendor=0bc2 ProdID=AB38 Rev= 1.00\n")
                  .literal("P:  Vendor=").hex(vid).literal(" ProdID=").hex(pid).literal(" Rev=").word(rev).ok());
  EXPECT_EQ(vid, 0x0bc2u);
  EXPECT_EQ(pid, 0xab38u);
  EXPECT_STREQ(rev, "1.00");  // leading blank skipped, line end not taken

  char word[8] = "keep";
  EXPECT_FALSE(tx::FormatScan("Rev=   \n").literal("Rev=").word(word).ok());
  EXPECT_STREQ(word, "keep");
  tx::FormatScan("Rev=0123456789abc").literal("Rev=").word(word);
  EXPECT_STREQ(word, "0123456");  // cut at the buffer

  EXPECT_EQ(tx::parse_decimal("12\n"), 12);
  EXPECT_EQ(tx::parse_decimal("  7abc"), 7);
  EXPECT_EQ(tx::parse_decimal(""), std::nullopt);
  EXPECT_EQ(tx::parse_decimal("x1"), std::nullopt);
  EXPECT_EQ(tx::parse_decimal("99999999999"), INT32_MAX);
}

// %lld, saturating where strtoll saturates and failing where it finds no digit.
TEST(FormatScan, SixtyFourBitDecimalAgreesWithTheCLibrary) {
  const char* const texts[] = {
      "1953514584", "  -12 sdb", "+7", "-", "+", "", "x1", "0009",
      "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
      "99999999999999999999999", "\t\n 42\n",
  };
  for (const char* text : texts) {
    long long ref = -7;
    const int n = std::sscanf(text, "%lld", &ref);
    int64_t got = -7;
    const bool ok = tx::FormatScan(text).decimal(got).ok();
    EXPECT_EQ(ok, n == 1) << text;
    EXPECT_EQ(got, ref) << text;
  }
}

// %s as a view: the same word sscanf copies, nothing taken when there is none,
// and the scan goes on behind it.
TEST(FormatScan, WordViewAgreesWithTheCLibrary) {
  const char* const texts[] = {"share = USB1_b1", "  \tword\x01tail rest", "one", "   ", "", "a\nb"};
  for (const char* text : texts) {
    char ref[64] = "old";
    const int n = std::sscanf(text, "%63s", ref);
    std::string_view got = "old";
    tx::FormatScan scan(text);
    EXPECT_EQ(scan.word(got).ok(), n == 1) << text;
    EXPECT_EQ(got, std::string_view(ref)) << text;
  }
  std::string_view first, second;
  EXPECT_TRUE(tx::FormatScan("  a : b").word(first).literal(" :").word(second).ok());
  EXPECT_EQ(first, "a");
  EXPECT_EQ(second, "b");
}

// Names the kernel builds with "%d": only the exact text of a number in range.
TEST(ExactDecimal, AcceptsOnlyTheTextPercentDWritesInRange) {
  struct Case {
    const char* text;
    std::optional<int> value;
  } const cases[] = {
      {"2", 2},           {"1023", 1023},     {"0", std::nullopt},      {"1", std::nullopt},
      {"1024", std::nullopt}, {"05", std::nullopt}, {"+4", std::nullopt}, {"-4", std::nullopt},
      {" 4", std::nullopt}, {"4 ", std::nullopt}, {"4a", std::nullopt},  {"", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tx::parse_exact_decimal(c.text, 2, 1023), c.value) << c.text;
  EXPECT_EQ(tx::parse_exact_decimal("0", 0, 9), 0);
}

TEST(LineEnd, TrimsWhiteSpaceAndControlCharactersOnly) {
  EXPECT_EQ(tx::trim_line_end("name \r\n\t\x7f"), "name");
  EXPECT_EQ(tx::trim_line_end(" \x01"), "");
  EXPECT_EQ(tx::trim_line_end("a b"), "a b");
  EXPECT_EQ(tx::trim_line_end("caf\xc3\xa9"), "caf\xc3\xa9");  // bytes above 0x7f are text
}

// The reader's own test of white space and line ends, for every byte, against
// the C library's classes and against where sscanf's %s ends a word.
TEST(ByteClasses, EveryByteIsClassedAsTheCLibraryClassesIt) {
  for (int b = 1; b < 256; ++b) {
    const auto c = static_cast<char>(b);
    EXPECT_EQ(tx::is_blank(c), std::isspace(b) != 0) << b;
    EXPECT_EQ(tx::is_line_end(c), std::isspace(b) != 0 || std::iscntrl(b) != 0) << b;
    const char text[] = {'a', c, 'b', '\0'};
    char ref[4] = "";
    std::sscanf(text, "%3s", ref);
    std::string_view rest(text, 3);
    EXPECT_EQ(tx::take_word(rest), std::string_view(ref)) << b;
  }
  EXPECT_FALSE(tx::is_blank('\0'));
  EXPECT_TRUE(tx::is_line_end('\0'));
}

}  // namespace
