// The second disk of the two-disk enclosure, on fixture roots.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarn.h"
#include "support/appliance.h"
#include "support/fixture.h"
#include "support/trace_lines.h"

namespace {

using quarn::test::add_scsi_lun;
using quarn::test::capture;
using quarn::test::Fixture;
using quarn::test::reset_table;
using quarn::test::trace_messages;

class DualDiskTest : public testing::Test {
 protected:
  void SetUp() override {
    reset_table();
    DeviceRecord& first = stor_info[0];
    std::strcpy(first.manufacturer, "ACME");
    std::strcpy(first.product, "Dual_Drive");
    std::strcpy(first.serial_num, "DD01");
    std::strcpy(first.map_dev, "sdb");
    std::strcpy(first.fw_ver, "1.00");
    std::strcpy(first.usb_version, "2.00");
    std::strcpy(first.usb_speed, "480");
    std::strcpy(first.is_connected, "true");
    std::strcpy(first.str_size, "1.00 GB");
    std::strcpy(first.passwd, "secret");
    first.total_size = 1048576;
    first.bus_num = 1;
    first.dev_num = 4;
    first.usb_port = 1;
    first.vendor_id = quarn::kHouseVendorId;
    first.product_id = quarn::kDualDiskProductId;
    first.host_no = 6;
    first.partitions[0].size = 500;
    quarn::test::write_partitions(fx, {{8, 16, 1048576, "sdb"}, {8, 32, 2097152, "sdc"}});
  }
  void TearDown() override { reset_table(); }

  std::vector<std::string> add(int index) {
    dbg_flag = 1;
    const auto out = capture([&] { Add_Corvana_Disk_Info(index); });
    dbg_flag = 0;
    return trace_messages(out.err);
  }
  Fixture fx;
};

TEST_F(DualDiskTest, TheSecondDiskIsACopyWithItsOwnDeviceAndSize) {
  add_scsi_lun(fx, 6, 1, "sdc");
  stor_info[1].host_no = 0;
  stor_info[1].web_no_display = 1;
  const DeviceRecord first = stor_info[0];
  EXPECT_EQ(add(0), (std::vector<std::string>{"Tarsk Corvana other disk:sdc", "size=2097152",
                                              "USB Disk Size = \"2.00 GB\""}));
  DeviceRecord expected = first;
  std::strcpy(expected.map_dev, "sdc");
  expected.total_size = 2097152;
  std::strcpy(expected.str_size, "2.00 GB");
  expected.second_disk = 1;
  expected.host_no = 0;  // neither host, nor partitions, nor the flag for the web come along
  expected.web_no_display = 1;
  std::memset(expected.partitions, 0, sizeof expected.partitions);
  EXPECT_EQ(std::memcmp(&stor_info[1], &expected, sizeof expected), 0);
  EXPECT_STREQ(stor_info[1].serial_num, "DD01");
  EXPECT_EQ(std::memcmp(&stor_info[0], &first, sizeof first), 0);
}

TEST_F(DualDiskTest, WhatKeepsTheSecondDiskOut) {
  struct Case {
    const char* name;
    std::function<void(const Fixture&)> setup;
    std::vector<std::string> trace;
  } const cases[] = {
      {"one-disk enclosure: no unit 1", [](const Fixture&) {}, {}},
      {"unit 1 without a block device", [](const Fixture& f) { add_scsi_lun(f, 6, 1, ""); }, {}},
      {"no USB host of its own: the appliance's host 0 is not looked at",
       [](const Fixture& f) {
         add_scsi_lun(f, 0, 1, "sdc");
         stor_info[0].host_no = 0;
       },
       {}},
      {"already in the table",
       [](const Fixture& f) {
         add_scsi_lun(f, 6, 1, "sdc");
         std::strcpy(stor_info[3].map_dev, "sdc");
       },
       {"Don't addd,becasue repeat,sdc"}},
      {"no free record",
       [](const Fixture& f) {
         add_scsi_lun(f, 6, 1, "sdc");
         for (int i = 1; i < MAX_USB_DEVICES; ++i) std::strcpy(stor_info[i].product, "x");
       },
       {}},
  };
  for (const auto& c : cases) {
    Fixture root;
    SetUp();
    quarn::test::write_partitions(root, {{8, 32, 2097152, "sdc"}});
    c.setup(root);
    DeviceRecord before[MAX_USB_DEVICES];
    std::memcpy(before, stor_info, sizeof before);
    EXPECT_EQ(add(0), c.trace) << c.name;
    EXPECT_EQ(std::memcmp(before, stor_info, sizeof before), 0) << c.name;
  }
}

TEST_F(DualDiskTest, AFreeRecordHasNoTextsAndNoIds) {
  struct Case {
    const char* name;
    std::function<void(DeviceRecord&)> fill;
  } const cases[] = {
      {"the fallback record of the correlation", [](DeviceRecord& r) { r.vendor_id = 0x1234; }},
      {"a product id only", [](DeviceRecord& r) { r.product_id = 1; }},
      {"a manufacturer only", [](DeviceRecord& r) { std::strcpy(r.manufacturer, "m"); }},
      {"a block device only", [](DeviceRecord& r) { std::strcpy(r.map_dev, "sdz"); }},
  };
  for (const auto& c : cases) {
    SetUp();
    add_scsi_lun(fx, 6, 1, "sdc");
    c.fill(stor_info[1]);
    std::strcpy(stor_info[2].lock_state, "locked");  // a field that is not looked at
    add(0);
    EXPECT_EQ(stor_info[1].second_disk, 0) << c.name;
    EXPECT_STREQ(stor_info[2].map_dev, "sdc") << c.name;
    EXPECT_EQ(stor_info[2].second_disk, 1) << c.name;
  }
}

TEST_F(DualDiskTest, TheListedNameIsCleanedAndTakenOnlyWhole) {
  struct Case {
    std::string entry;
    const char* map_dev;  // "": no second record
    uint64_t size;
    const char* str_size;
  } const cases[] = {
      {"sdc \t", "sdc", 2097152, "2.00 GB"},
      {"sdz", "sdz", 0, ""},  // not in the partition list: added all the same
      {"sdcdefg", "sdcdefg", 4096, "4.00 MB"},
      // Cut to the field it would be another device, whose size the record
      // would take and which the tools would probe for this disk.
      {"sdcdefgh", "", 0, ""},
  };
  for (const auto& c : cases) {
    Fixture root;
    SetUp();
    quarn::test::write_partitions(root, {{8, 32, 2097152, "sdc"}, {8, 48, 4096, "sdcdefg"}});
    add_scsi_lun(root, 6, 1, c.entry);
    add(0);
    EXPECT_STREQ(stor_info[1].map_dev, c.map_dev) << c.entry;
    EXPECT_EQ(stor_info[1].total_size, c.size) << c.entry;
    EXPECT_STREQ(stor_info[1].str_size, c.str_size) << c.entry;
    EXPECT_EQ(stor_info[1].second_disk, c.map_dev[0] ? 1 : 0) << c.entry;
  }
}

TEST_F(DualDiskTest, AnIndexOutsideTheTableDoesNothing) {
  add_scsi_lun(fx, 6, 1, "sdc");
  DeviceRecord before[MAX_USB_DEVICES];
  std::memcpy(before, stor_info, sizeof before);
  EXPECT_EQ(add(-1), std::vector<std::string>{});
  EXPECT_EQ(add(MAX_USB_DEVICES), std::vector<std::string>{});
  EXPECT_EQ(std::memcmp(before, stor_info, sizeof before), 0);
}

}  // namespace
