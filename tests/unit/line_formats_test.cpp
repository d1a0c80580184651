// Every line format of the library against the C library's sscanf with the
// format it stands for: the descriptions on the shared reader must read what
// the format string reads, on the lines the kernel and the tools print and on
// the malformed ones between them.
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "discovery/partition_list.h"
#include "power/sct_line.h"
#include "security/store_line.h"
#include "storage/share_line.h"
#include "text/scan_format.h"
#include "backup/backup_listing.h"

namespace {

// A word the library's field holds cut at its width; sscanf gets room enough
// to take it whole.
std::string cut(const char* word, std::size_t width) { return std::string(word).substr(0, width - 1); }

TEST(LineFormats, PartitionRowIsFourWords) {
  const char* const lines[] = {
      "major minor  #blocks  name\n", "\n", "   8       16  1953514584 sdb\n", "   8       17 sdb1\n",
      "8 1", "  259 0 123456789012345678901234567890123456789 nvme0n1p1\n", " \t ",
      // Rows without their line feed, and with more or other blanks behind them.
      "   8       16  1953514584 sdb", "8 16 12 sdb1 extra\n", "8\t16\v12\fsdb1 \r\n", "8 16 12  \t \n", "x",
  };
  quarn::discovery::PartitionWords words;
  char ref[4][256] = {"", "", "", ""};
  for (const char* line : lines) {
    std::sscanf(line, "%255s %255s %255s %255s", ref[0], ref[1], ref[2], ref[3]);
    quarn::discovery::parse_partition_words(line, words);
    EXPECT_EQ(words.major, cut(ref[0], sizeof words.major)) << line;
    EXPECT_EQ(words.minor, cut(ref[1], sizeof words.minor)) << line;
    EXPECT_EQ(words.blocks, cut(ref[2], sizeof words.blocks)) << line;
    EXPECT_EQ(words.name, cut(ref[3], sizeof words.name)) << line;
  }
}

// A negative count is no size: it would wrap in the table's unsigned field.
TEST(LineFormats, BlockCountIsSixtyFourBitDecimalAndNeverNegative) {
  const char* const texts[] = {"1953514584", " +12x", "-3", "-1", "-", "#blocks", "", "9223372036854775807",
                               "9223372036854775808", "18446744073709551615", "99999999999999999999",
                               "-99999999999999999999", "0", "007", "12x", "123456789012345678", "1234567890123456789",
                               "999999999999999999x", "9999999999999999999", "1 2"};
  for (const char* text : texts) {
    long long ref = 0;
    std::sscanf(text, "%lld", &ref);
    EXPECT_EQ(quarn::discovery::parse_block_count(text), ref < 0 ? 0 : ref) << text;
  }
}

TEST(LineFormats, ShareLineIsTwoWordsAroundAnEqualsSign) {
  const char* const lines[] = {
      "Disk1-1 = USB1_b1\n", "Disk1=USB1_b1", "  Disk1 =USB1_b1 extra", "Disk1 = \n", "= USB1_b1", "Disk1 USB1_b1",
      "a=b = c", "\n", "Disk1 = USB1_b1\x01\x7f", "Disk1 =", "Disk1 ", "  \t", "", "x = y", "=", "= =",
      "Disk1\t=\vUSB1_b1 \r\n", "Disk1 == USB1_b1", "Disk1 = USB1\x01_b1 x\n", "\x01 = \x02",
  };
  for (const char* line : lines) {
    // The line's end (blanks, control characters) is dropped before the scan.
    const std::string trimmed(quarn::text::trim_line_end(line));
    char share[64] = "", mount[64] = "";
    const int n = std::sscanf(trimmed.c_str(), "%63s = %63s", share, mount);
    const auto parsed = quarn::storage::parse_share_line(line);
    ASSERT_EQ(parsed.has_value(), n == 2) << line;
    if (!parsed) continue;
    EXPECT_EQ(parsed->share_name, share) << line;
    EXPECT_EQ(parsed->mount_name, mount) << line;
  }
}

TEST(LineFormats, StoreLineIsUpToFourWordsBetweenColons) {
  const char* const lines[] = {
      "NAS1 : 1 : cGFzcw==", "NAS1 : 1 : cGFzcw== : my hint", "NAS1:1:cGFzcw==", "NAS1 1 : x", "NAS1 : ",
      "   ", "", ": 1 : x", "NAS1 :: x", "A : B : C : D : E",
  };
  namespace sec = quarn::security;
  for (const char* line : lines) {
    char ref[4][sec::kStoreLineLen] = {"old", "old", "old", "old"};
    const int n = std::sscanf(line, "%255s : %255s : %255s : %255s", ref[0], ref[1], ref[2], ref[3]);
    sec::StoreWords words;
    for (auto* w : {words.serial, words.auto_mount, words.encoded, words.hint}) std::strcpy(w, "old");
    EXPECT_EQ(sec::parse_store_line(line, words), n < 0 ? 0 : n) << line;
    EXPECT_STREQ(words.serial, ref[0]) << line;
    EXPECT_STREQ(words.auto_mount, ref[1]) << line;
    EXPECT_STREQ(words.encoded, ref[2]) << line;
    EXPECT_STREQ(words.hint, ref[3]) << line;
  }
}

TEST(LineFormats, SdparmLineNamesTheFieldAsItsFirstWord) {
  const char* const lines[] = {
      "SCT           9000  [cha: y, def:9000, sav:9000]", "    SCT 0", "SCTX 1", "  IDLE 1 SCT", "\tSCT",
      "SCT not found in Power condition mode page", "",
  };
  for (const char* line : lines) {
    char first[64] = "";
    std::sscanf(line, "%63s", first);
    const bool missing = std::strstr(line, "SCT not found in Power condition mode page") != nullptr;
    EXPECT_EQ(quarn::power::reports_field(line, quarn::power::kSct), std::strcmp(first, "SCT") == 0 && !missing) << line;
  }
}

TEST(LineFormats, PsLineBeginsWithTheProcessId) {
  const char* const lines[] = {
      "  1234 root      2000 S    cp -a /mnt/USB/USB1_b1 /x", "77 sh", "-5 x", "+9 y", "cp /mnt/USB/USB1", "",
      "2147483647 z",
  };
  for (const char* line : lines) {
    int ref = 0;
    std::sscanf(line, "%d", &ref);
    EXPECT_EQ(quarn::backup::leading_pid(line), ref) << line;
  }
  // Past what an int holds the C library's answer is undefined; no process
  // has such an id, so none is read.
  EXPECT_EQ(quarn::backup::leading_pid("2147483648 cp"), 0);
  EXPECT_EQ(quarn::backup::leading_pid("-99999999999 cp"), 0);
}

}  // namespace
