/*
 * Exercises the global device table stor_info through its lookups, its record copy and its dump.
 * The tests write record fields directly, call the function under test, then read back the records
 * or the captured output. Most expectations pin edge behaviour that callers can depend on: which
 * duplicate wins, which fields a copy leaves alone, and what is printed for an empty table.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "quarn.h"
#include "support/fixture.h"

namespace {

using quarn::test::capture;
using quarn::test::reset_table;

class TableTest : public testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, but stor_info is global and outlives it;
  // without this reset a result would depend on which tests ran before.
  void SetUp() override { reset_table(); }
};

TEST_F(TableTest, LookupsOnAnAllZeroTable) {
  // A zeroed record already matches bus 0, device 0, so the answer is index 0 and not -1: an index
  // of 0 alone does not prove that a device is there.
  EXPECT_EQ(Get_USB_Index(0, 0), 0);
  EXPECT_EQ(LIB_Get_USB_Index(""), 0);
  EXPECT_EQ(LIB_Get_USB_Port("sdb"), -1);
  EXPECT_EQ(Get_USB_Index(1, 2), -1);
}

TEST_F(TableTest, LookupsReportTheLowestIndex) {
  // Records 3 and 9 share a name, 4 and 11 share bus 1, device 5. A search that kept the last
  // match would answer 9, port 2 and 11 instead.
  std::strcpy(stor_info[3].map_dev, "sdb");
  stor_info[3].usb_port = 7;
  std::strcpy(stor_info[9].map_dev, "sdb");
  stor_info[9].usb_port = 2;
  stor_info[4].bus_num = 1;
  stor_info[4].dev_num = 5;
  stor_info[11].bus_num = 1;
  stor_info[11].dev_num = 5;
  EXPECT_EQ(LIB_Get_USB_Index("sdb"), 3);
  EXPECT_EQ(LIB_Get_USB_Port("sdb"), 7);
  EXPECT_EQ(LIB_Get_USB_Index("sd"), -1);  // whole-name comparison
  EXPECT_EQ(Get_USB_Index(1, 5), 4);
}

TEST_F(TableTest, CopyMovesTextsAndSixNumbersOnly) {
  DeviceRecord& src = stor_info[2];
  DeviceRecord& dst = stor_info[5];
  std::strcpy(src.map_dev, "sdc");
  std::strcpy(src.manufacturer, "ACME");
  std::strcpy(src.share_base, "Photos");
  std::strcpy(src.lock_state, "locked");
  src.bus_num = 2;
  src.dev_num = 3;
  src.usb_port = 1;
  src.product_id = 0x10;
  src.vendor_id = 0x20;
  src.support_pwm = 1;
  src.total_size = 1000;
  src.host_no = 4;
  src.second_disk = 0;
  src.web_no_display = 1;
  // "ACME" and its terminator cover bytes 0 to 4 of this longer text, so offset 5 must still read
  // "aker name" after the copy.
  std::strcpy(dst.manufacturer, "Old maker name");
  dst.total_size = 55;
  dst.host_no = 8;
  dst.second_disk = 1;
  dst.partitions[3].size = 99;

  // The destination index comes first, the source second.
  Copy_USB_Info(5, 2);

  EXPECT_STREQ(dst.map_dev, "sdc");
  EXPECT_STREQ(dst.manufacturer, "ACME");
  EXPECT_STREQ(dst.share_base, "Photos");
  EXPECT_STREQ(dst.lock_state, "locked");
  // String copies leave the old bytes behind the new terminator.
  EXPECT_STREQ(dst.manufacturer + 5, "aker name");
  EXPECT_EQ(dst.bus_num, 2);
  EXPECT_EQ(dst.dev_num, 3);
  EXPECT_EQ(dst.usb_port, 1);
  EXPECT_EQ(dst.product_id, 0x10u);
  EXPECT_EQ(dst.vendor_id, 0x20u);
  EXPECT_EQ(dst.support_pwm, 1);
  // These fields stay the destination's own: size 55 and not 1000, host 8 and not 4, and
  // web_no_display still 0 although the source holds 1.
  EXPECT_EQ(dst.total_size, 55u);
  EXPECT_EQ(dst.host_no, 8);
  EXPECT_EQ(dst.second_disk, 1);
  EXPECT_EQ(dst.web_no_display, 0);
  EXPECT_EQ(dst.partitions[3].size, 99u);
}

TEST_F(TableTest, CopyOfAnUnterminatedFieldStopsAtTheWidth) {
  // No terminator is left in the source field, so the copy has to stop at the field width and
  // supply one itself.
  std::memset(stor_info[0].serial_num, 'X', sizeof stor_info[0].serial_num);
  Copy_USB_Info(1, 0);
  EXPECT_EQ(std::strlen(stor_info[1].serial_num), sizeof stor_info[1].serial_num - 1);
}

TEST_F(TableTest, CopyIgnoresIndicesOutsideTheTable) {
  stor_info[0].bus_num = 3;
  // One bad destination, then one bad source. Record 0 keeping its 3 shows that the second call
  // wrote nothing there.
  Copy_USB_Info(14, 0);
  Copy_USB_Info(0, -1);
  EXPECT_EQ(stor_info[0].bus_num, 3);
  EXPECT_EQ(special_stor_info.bus_num, 0);
}

TEST_F(TableTest, DumpOfAnEmptyTableIsTheAsteriskLine) {
  dbg_flag = 1;
  const auto o = capture([] { Show_Scan_Info(); });
  // With dbg_flag on, the error stream must still be empty: the dump goes to standard output and
  // adds no trace line.
  EXPECT_EQ(o.out, std::string(35, '*') + "\n");
  EXPECT_EQ(o.err, "");
}

TEST_F(TableTest, DumpPrintsRecordsWithABusAndPresentPartitions) {
  DeviceRecord& r = stor_info[1];
  r.bus_num = 2;
  r.usb_port = 1;
  r.dev_num = 4;
  r.vendor_id = 0x1058;
  r.product_id = 0x25a2;
  std::strcpy(r.manufacturer, "WD");
  std::strcpy(r.product, "Elements");
  std::strcpy(r.fw_ver, "10.12");
  std::strcpy(r.serial_num, "NAS1");
  std::strcpy(r.map_dev, "sdb");
  r.support_pwm = 1;
  r.total_size = 976762584;
  std::strcpy(r.share_base, "Photos");
  std::strcpy(r.str_size, "931.51 GB");
  PartitionRecord& p = r.partitions[1];
  std::strcpy(p.share_name, "Photos-1");
  std::strcpy(p.base_path, "/mnt/USB/USB1_b1");
  std::strcpy(p.mounted_date, "1700000000");
  std::strcpy(p.fs_type, "vfat");
  p.size = 2048;
  r.partitions[2].size = 1;  // extended container: not shown
  stor_info[4].dev_num = 9;  // no bus number: not shown

  const auto o = capture([] { Show_Scan_Info(); });
  // Compared byte for byte, uneven blanks round the equal signs included; the ids print as bare
  // hex, 0x1058 as 1058.
  EXPECT_EQ(o.out, std::string(35, '*') +
                       "\nbus num =2\nport=1\ndev num=4\nvid=1058\npid=25a2\nmanufacturer=WD\n"
                       "product=Elements\nfw_ver=10.12\nserial_num=NAS1\nmap dev = sdb\n"
                       "support pwm = 1\ntotal_size = 976762584\nshare_base = Photos\n"
                       "str_size = 931.51 GB\nshare name = Photos-1\nbase path = /mnt/USB/USB1_b1\n"
                       "mounted date = 1700000000\nfilesystem = vfat\npartition size 2048\n");
}

}  // namespace
