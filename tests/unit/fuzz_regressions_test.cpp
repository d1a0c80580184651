// Faults the fuzz targets found, kept as cases of the normal suite.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "quarn.h"
#include "support/fixture.h"
#include "support/table_test.h"

namespace {

using quarn::test::Fixture;

constexpr char kStore[] = "/etc/usb_unlocking_passwd.conf";

class StoreRegression : public quarn::test::CleanTableTest {
 protected:
  void SetUp() override {
    CleanTableTest::SetUp();
    fx.fake_tool("access_mtd", "");
  }
};

// A remembered empty password is written as a line without its third word.
// Once newer entries sit above it, a lookup must not hand out the password
// (or flag) of the line before it: that is another disk's.
TEST_F(StoreRegression, EntryWithoutAPasswordNeverYieldsAnotherDisksPassword) {
  ASSERT_EQ(LIB_Save_Unlocking_Passowrd("sdb", "EMPTYPW", "1", "", 1), 0);
  ASSERT_EQ(LIB_Save_Unlocking_Passowrd("sdc", "OTHER", "7", "other-secret", 1), 0);
  ASSERT_EQ(fx.read(kStore).find("OTHER"), 0u) << fx.read(kStore);

  char flag[QUARN_AUTO_MOUNT_LEN];
  char pw[QUARN_PASSWD_BUF_LEN];
  EXPECT_EQ(LIB_Read_Unlocking_Passowrd("EMPTYPW", flag, pw), 0);
  EXPECT_STREQ(flag, "1");
  EXPECT_STREQ(pw, "");

  std::strcpy(stor_info[0].map_dev, "sdb");
  std::strcpy(stor_info[0].serial_num, "EMPTYPW");
  Search_Unlocking_Passwd();
  EXPECT_STREQ(stor_info[0].passwd, "");
}

TEST_F(StoreRegression, HandWrittenShortLinesGiveOnlyTheirOwnWords) {
  fx.write(kStore, "FULL : 9 : c2VjcmV0\nSERIALONLY\nFLAGONLY : 5\n", 0600);
  struct Case {
    const char* serial;
    const char* flag;
  } const cases[] = {{"SERIALONLY", "0"}, {"FLAGONLY", "5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    char flag[QUARN_AUTO_MOUNT_LEN];
    char pw[QUARN_PASSWD_BUF_LEN];
    EXPECT_EQ(LIB_Read_Unlocking_Passowrd(c.serial, flag, pw), 0);
    EXPECT_STREQ(flag, c.flag);
    EXPECT_STREQ(pw, "");
  }
}

}  // namespace
