#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "storage/share_line.h"

namespace {

using quarn::storage::mount_name_fits;
using quarn::storage::parse_share_line;
using quarn::storage::share_base_of;

TEST(ShareLine, SplitsLikeScanfOfTwoWordsAroundEquals) {
  struct Case {
    const char* line;
    const char* share;  // nullptr: no share line
    const char* mount;
  } const cases[] = {
      {"Photos-1 = USB1_b1\n", "Photos-1", "USB1_b1"},
      {"Photos-1 = USB1_b1", "Photos-1", "USB1_b1"},  // last line without its end
      {"  Photos-1\t=\tUSB1_b1 \r\n", "Photos-1", "USB1_b1"},
      {"Photos-1 =USB1_b1\n", "Photos-1", "USB1_b1"},
      {"Photos-1= USB1_b1\n", "Photos-1=", nullptr},  // the first word takes the '='
      {"Photos-1 = USB1_b1 extra\n", "Photos-1", "USB1_b1"},
      {"Photos-1 = USB1_b1\x01\n", "Photos-1", "USB1_b1"},  // trailing control bytes go
      {"Photos-1 =\n", nullptr, nullptr},
      {"Photos-1 USB1_b1\n", nullptr, nullptr},
      {"= USB1_b1\n", nullptr, nullptr},
      {"\n", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto share = parse_share_line(c.line);
    if (!c.mount) {
      EXPECT_FALSE(share) << c.line;
      continue;
    }
    ASSERT_TRUE(share) << c.line;
    EXPECT_EQ(share->share_name, c.share) << c.line;
    EXPECT_EQ(share->mount_name, c.mount) << c.line;
  }
}

TEST(ShareLine, MountNameFitsThePartitionPastItsPrefixes) {
  struct Case {
    const char* mount;
    const char* part;
    bool fits;
  } const cases[] = {
      {"USB1_b1", "sdb1", true},
      {"USB1_b", "sdb", true},
      {"USB12b1", "sdb1", true},  // only the text USB and the remainder are tested
      {"USB1_b1", "sdb2", false},
      {"USB1_b1", "sdb11", false},  // the whole remainder
      {"USB1_b11", "sdb1", false},
      {"DSK1_b1", "sdb1", false},   // no USB
      {"xxUSB_b1", "sdb1", false},  // from the sixth character it reads _b1
      {"1_USBb1", "sdb1", true},    // USB may stand anywhere
      {"XY_USB1", "sdb1", false},
      {"USB1_", "sd", false},       // five characters or fewer never fit
      {"USB1_b1", "s", false},
      {"USB1_ba1", "sdba1", true},
  };
  for (const auto& c : cases) EXPECT_EQ(mount_name_fits(c.mount, c.part), c.fits) << c.mount << " " << c.part;
}

TEST(ShareLine, BaseShareNameIsTheWholeNameOfAWholeDiskElseBeforeTheLastDash) {
  struct Case {
    const char* share;
    const char* part;
    const char* base;  // nullptr: none
  } const cases[] = {
      {"Photos-1", "sdb1", "Photos"},
      {"My-Photos-12", "sdb12", "My-Photos"},
      {"Backup", "sdb", "Backup"},
      {"Back-up", "sdb", "Back-up"},  // a whole disk keeps its dashes
      {"Plain", "sdb1", nullptr},
      {"-1", "sdb1", ""},
  };
  for (const auto& c : cases) {
    const auto base = share_base_of(c.share, c.part);
    if (!c.base)
      EXPECT_FALSE(base) << c.share;
    else
      EXPECT_EQ(base, std::optional<std::string_view>(c.base)) << c.share;
  }
}

}  // namespace
