/*
 * Tests the helpers that trim, replace, decode and format C strings, mostly from tables of inputs
 * and expected texts. Several of them edit their argument in place, so each literal is first
 * copied into a writable buffer. dbg_flag is global; the tests that look at trace output switch it
 * on and set it back to 0 so that later tests stay quiet.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "quarn.h"
#include "support/fixture.h"
#include "text/field.h"

namespace {

using quarn::test::capture;

struct TextCase {
  const char* input;
  const char* expected;
};

std::string cleaned(const char* s) {
  // Inputs must stay below 128 bytes, since strcpy does not check; the result is copied into the
  // returned string before the buffer goes away.
  char buf[128];
  std::strcpy(buf, s);
  Clean_End_Character(buf);
  return buf;
}

TEST(CleanEndCharacter, RemovesTrailingSpaceAndControlOnly) {
  const TextCase cases[] = {
      {"sdb\n", "sdb"},       {"\t \r\n", ""},         {"a b", "a b"},  {"", ""},
      {"  lead\r\n", "  lead"}, {"x\x01\x7f", "x"},     {"tail\xff", "tail\xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleaned(c.input), c.expected) << c.input;
}

TEST(ConvertChar, ReplacesThirtyOneCharactersAndKeepsTheLength) {
  // The third case adds the double quote and the backslash to the 29 characters of the fourth,
  // which makes 31. Each gives exactly one '_', so the returned length equals the input's.
  const TextCase cases[] = {
      {"USB 3.0 Disk", "USB_3_0_Disk"},
      {"My-Disk_1", "My-Disk_1"},
      {"a\"b\\c", "a_b_c"},
      {"~`!@#$%^&*()+={}[]|:;',.<>?/ ", "_____________________________"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto& c : cases) {
    char buf[64];
    std::strcpy(buf, c.input);
    EXPECT_EQ(LIB_Convert_Char(buf), static_cast<int>(std::strlen(c.input)));
    EXPECT_STREQ(buf, c.expected);
  }
  char empty[1] = "";
  EXPECT_EQ(LIB_Convert_Char(empty), 0);
}

TEST(ConvertSerial, DecodesPrintableHexPairsOrLeavesTheSerial) {
  // An odd last digit is dropped, so "4E41533" gives "NAS". One unprintable byte keeps the whole
  // serial: in "7E7F" the 7E is printable but 7F is not, and nothing is converted.
  const TextCase cases[] = {
      {"4E415331", "NAS1"}, {"4e415331", "NAS1"}, {"4E41533", "NAS"}, {"20", " "},
      {"4142", "AB"},       {"0123", "0123"},     {"AB12", "AB12"}, {"41G2", "41G2"},
      {"XYZ123", "XYZ123"}, {"7E7F", "7E7F"},     {"", ""},
  };
  for (const auto& c : cases) {
    char buf[64];
    std::strcpy(buf, c.input);
    Convert_Serail_Number(buf);
    EXPECT_STREQ(buf, c.expected) << c.input;
  }
}

TEST(ConvertSerial, TracesOnlyAConversion) {
  dbg_flag = 1;
  char ok[] = "4E415331";
  char kept[] = "XYZ123";
  char empty[] = "";
  // Searched for rather than compared whole, because a trace line begins with a prefix.
  EXPECT_NE(capture([&] { Convert_Serail_Number(ok); }).err.find("Convert serial_num => NAS1\n"), std::string::npos);
  EXPECT_EQ(capture([&] { Convert_Serail_Number(kept); }).err, "");
  EXPECT_NE(capture([&] { Convert_Serail_Number(empty); }).err.find("Convert serial_num => \n"), std::string::npos);
  dbg_flag = 0;
}

TEST(ConvertSerial, LongSerialIsCutAt127Characters) {
  char buf[301];
  std::string hex;
  // 150 pairs make 300 digits, which with the terminator fill buf exactly; they decode to 150
  // letters, of which 127 are kept.
  for (int i = 0; i < 150; ++i) hex += "41";
  std::strcpy(buf, hex.c_str());
  Convert_Serail_Number(buf);
  EXPECT_EQ(std::string(buf), std::string(127, 'A'));
}

TEST(ConvertUnits, SinglePrecisionBinaryUnits) {
  struct Case {
    // The unit is chosen before rounding: 1048575 is just below the GB limit, so it prints as
    // 1024.00 MB. Below 1024 the output is not written at all, so a caller has to initialise it.
    uint64_t kib;
    const char* expected;
  } const cases[] = {
      {1048576, "1.00 GB"},       {1048575, "1024.00 MB"},     {1024, "1.00 MB"},
      {1953514584, "1863.02 GB"}, {976762584, "931.51 GB"},    {1023, "untouched"},
      {0, "untouched"},           {~0ull, "17592186044416.00 GB"},
  };
  for (const auto& c : cases) {
    char out[QUARN_SIZE_TEXT_LEN] = "untouched";
    Convert_Units(c.kib, out);
    EXPECT_STREQ(out, c.expected) << c.kib;
  }
}

TEST(ConvertUnits, TracesTheSameText) {
  dbg_flag = 1;
  char out[QUARN_SIZE_TEXT_LEN];
  const auto o = capture([&] { Convert_Units(2048, out); });
  dbg_flag = 0;
  EXPECT_NE(o.err.find("] USB Disk Size = \"2.00 MB\"\n"), std::string::npos) << o.err;
}

TEST(Field, CopyIsBoundedAndFormatReportsCuts) {
  char field[8];
  std::memset(field, 'Z', sizeof field);
  // The return value counts the characters stored, without the terminator: 7 in a field of 8.
  EXPECT_EQ(quarn::text::copy_into(field, "sdabcdefgh"), 7u);
  EXPECT_STREQ(field, "sdabcde");
  char small[6];
  EXPECT_TRUE(quarn::text::format_into(small, "%s", "12345"));
  // Six characters and a terminator need 7 bytes; the call reports the cut but still leaves a
  // terminated "12345".
  EXPECT_FALSE(quarn::text::format_into(small, "%s", "123456"));
  EXPECT_STREQ(small, "12345");
}

}  // namespace
