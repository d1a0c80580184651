// The whole discovery on an appliance with a USB 3 disk, a hub with a disk
// behind its port 3, and the two-disk enclosure.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/stats.h"
#include "quarn.h"
#include "support/appliance.h"
#include "support/fixture.h"
#include "support/table_test.h"
#include "support/trace_lines.h"

namespace {

using quarn::test::capture;
using quarn::test::Fixture;
using quarn::test::reset_table;
using quarn::test::trace_messages;

class FullScanTest : public quarn::test::CleanTableTest {
 protected:
  void SetUp() override {
    CleanTableTest::SetUp();
    namespace qt = quarn::test;
    qt::lay_out(fx, qt::three_disks());
    qt::write_partitions(fx, {{8, 0, 250059096, "sda"},
                              {8, 1, 250057728, "sda1"},
                              {8, 16, 976762584, "sdb"},
                              {8, 17, 976760832, "sdb1"},
                              {8, 32, 1953514584, "sdc"},
                              {8, 48, 976762584, "sdd"},
                              {8, 33, 1953513472, "sdc1"},
                              {8, 64, 3907018584, "sde"}});
  }
};

struct Texts {
  const char* manufacturer;
  const char* product;
  const char* map_dev;
  const char* serial_num;
  const char* fw_ver;
  const char* usb_version;
  const char* usb_speed;
  const char* is_connected;
  const char* str_size;
};

struct Numbers {
  uint64_t total_size;
  int bus_num, dev_num, usb_port;
  uint32_t product_id, vendor_id;
  int second_disk, host_no;
};

DeviceRecord record(const Texts& t, const Numbers& n) {
  DeviceRecord r{};
  std::strcpy(r.manufacturer, t.manufacturer);
  std::strcpy(r.product, t.product);
  std::strcpy(r.map_dev, t.map_dev);
  std::strcpy(r.serial_num, t.serial_num);
  std::strcpy(r.fw_ver, t.fw_ver);
  std::strcpy(r.usb_version, t.usb_version);
  std::strcpy(r.usb_speed, t.usb_speed);
  std::strcpy(r.is_connected, t.is_connected);
  std::strcpy(r.str_size, t.str_size);
  r.total_size = n.total_size;
  r.bus_num = n.bus_num;
  r.dev_num = n.dev_num;
  r.usb_port = n.usb_port;
  r.product_id = n.product_id;
  r.vendor_id = n.vendor_id;
  r.second_disk = n.second_disk;
  r.host_no = n.host_no;
  return r;
}

void expect_record(const DeviceRecord& got, const DeviceRecord& want, int i) {
  EXPECT_STREQ(got.manufacturer, want.manufacturer) << i;
  EXPECT_STREQ(got.product, want.product) << i;
  EXPECT_STREQ(got.map_dev, want.map_dev) << i;
  EXPECT_STREQ(got.serial_num, want.serial_num) << i;
  EXPECT_STREQ(got.fw_ver, want.fw_ver) << i;
  EXPECT_STREQ(got.usb_version, want.usb_version) << i;
  EXPECT_STREQ(got.usb_speed, want.usb_speed) << i;
  EXPECT_STREQ(got.is_connected, want.is_connected) << i;
  EXPECT_STREQ(got.str_size, want.str_size) << i;
  EXPECT_EQ(got.total_size, want.total_size) << i;
  EXPECT_EQ(got.bus_num, want.bus_num) << i;
  EXPECT_EQ(got.dev_num, want.dev_num) << i;
  EXPECT_EQ(got.usb_port, want.usb_port) << i;
  EXPECT_EQ(got.product_id, want.product_id) << i;
  EXPECT_EQ(got.vendor_id, want.vendor_id) << i;
  EXPECT_EQ(got.second_disk, want.second_disk) << i;
  EXPECT_EQ(got.host_no, want.host_no) << i;
  // And every other byte: lock state, password, hint, share, flags, partitions.
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "record " << i;
}

TEST_F(FullScanTest, EveryRecordAndTheTrace) {
  const unsigned long tools_before = quarn::platform::stats().tools_started;
  dbg_flag = 1;
  const auto out = capture([] { EXPECT_EQ(LIB_USB_Storage_Info_Scan(), 0); });
  dbg_flag = 0;

  const DeviceRecord expected[] = {
      // The disk behind the hub: host scan, then its USB identity by serial.
      record({"ACME", "Portable_Drive", "sdb", "WX41A12345", "10.12", "2.00", "480", "true", "931.51 GB"},
             {976762584, 1, 3, 2, 0x0a21, 0x3a11, 0, 4}),
      // The enclosure's first disk; its hexadecimal serial decoded on both sides.
      record({"House", "Dual_Drive", "sdc", "NAS1", "1.00", "2.00", "480", "true", "1863.02 GB"},
             {1953514584, 1, 4, 1, quarn::kDualDiskProductId, quarn::kHouseVendorId, 0, 5}),
      // The USB 3 disk: unmatched, placed in the free record, completed by the
      // walk of bus 2, whose speed and version texts are the tree's.
      record({"", "", "sde", "", "2.04", " 3.10", "5000", "true", "3726.02 GB"},
             {3907018584, 2, 2, 0, 0x3105, 0x4b22, 0, 0}),
      // The enclosure's second disk: a copy of the first with its own device and size.
      record({"House", "Dual_Drive", "sdd", "NAS1", "1.00", "2.00", "480", "true", "931.51 GB"},
             {976762584, 1, 4, 1, quarn::kDualDiskProductId, quarn::kHouseVendorId, 1, 0}),
  };
  for (int i = 0; i < MAX_USB_DEVICES; ++i)
    expect_record(stor_info[i], i < 4 ? expected[i] : DeviceRecord{}, i);

  DeviceRecord special{};
  special.bus_num = 2;
  special.dev_num = 2;
  special.usb_port = 0;
  special.vendor_id = 0x4b22;
  special.product_id = 0x3105;
  std::strcpy(special.fw_ver, "2.04");
  std::strcpy(special.is_connected, "true");
  std::strcpy(special.usb_version, "3.10");
  std::strcpy(special.usb_speed, "5000");
  EXPECT_EQ(std::memcmp(&special_stor_info, &special, sizeof special), 0);

  const std::vector<std::string> trace = {
      // host scan
      "size=976762584",
      "USB Disk Size = \"931.51 GB\"",
      "Convert serial_num => NAS1",
      "size=1953514584",
      "USB Disk Size = \"1863.02 GB\"",
      // correlation
      "=====> LIB_Scan_Proc_USB_Storage_Info",
      "--> usb storage",
      "dev=sdb",
      "Bus=1,Port=2,Dev=3",
      "vid=3a11 , pid=a21",
      "manufacturer=ACME",
      "product=Portable_Drive",
      "fw_ver=10.12",
      "serial_num=WX41A12345",
      "usb_version=2.00",
      "usb_speed=480",
      "bus_num=1",
      "dev_num=3",
      "total_size=976762584",
      "str_size=931.51 GB",
      "Convert serial_num => NAS1",
      "--> usb storage",
      "dev=sdc",
      "Bus=1,Port=1,Dev=4",
      "vid=" + quarn::test::hex_text("%x", quarn::kHouseVendorId) +
          " , pid=" + quarn::test::hex_text("%x", quarn::kDualDiskProductId),
      "manufacturer=House",
      "product=Dual_Drive",
      "fw_ver=1.00",
      "serial_num=NAS1",
      "usb_version=2.00",
      "usb_speed=480",
      "bus_num=1",
      "dev_num=4",
      "total_size=1953514584",
      "str_size=1863.02 GB",
      // two-disk enclosure
      "New Vessa dev=sdc",
      "Tarsk Corvana other disk:sdd",
      "size=976762584",
      "USB Disk Size = \"931.51 GB\"",
      // walk of bus 1: both disks already have their block devices
      "=====> LIB_Scan_Sys_USB_Storage_Info",
      "** find hub **",
      "bus_num=1",
      "devnum=3",
      "** find usb storage 2 **",
      "bus_num=1",
      "devnum=4",
      // walk of bus 2
      "=====> LIB_Scan_Sys_USB_Storage_Info",
      "** find usb storage 1 **",
      "bus_num=2",
      "devnum=2",
      "usb_speed=5000",
      "usb_version= 3.10",
      "host6 Map device sde",
      "size=3907018584",
      "USB Disk Size = \"3726.02 GB\"",
  };
  EXPECT_EQ(trace_messages(out.err), trace);
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(quarn::platform::stats().tools_started, tools_before);  // kernel files are read, no tool runs
  EXPECT_EQ(LIB_Get_USB_Count(), 3);
  EXPECT_EQ(LIB_Get_USB_Index("sdd"), 3);
  EXPECT_EQ(LIB_Get_USB_Port("sdb"), 2);
}

TEST_F(FullScanTest, ASecondScanAddsNothingNew) {
  LIB_USB_Storage_Info_Scan();
  DeviceRecord first[MAX_USB_DEVICES];
  std::memcpy(first, stor_info, sizeof first);
  dbg_flag = 1;
  const auto out = capture([] { LIB_USB_Storage_Info_Scan(); });
  // The USB 3 disk is still unmatched, and the next record without a vendor
  // id receives it; the second disk is not added again.
  const auto lines = trace_messages(out.err);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Don't addd,becasue repeat,sdd"), lines.end());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::memcmp(&stor_info[i], &first[i], sizeof first[i]), 0) << i;
  EXPECT_EQ(stor_info[4].bus_num, 2);
  EXPECT_EQ(stor_info[4].dev_num, 2);
  EXPECT_STREQ(stor_info[4].map_dev, "");  // the walk finds record 2 first
}

// The same disks on a current kernel: no /proc/scsi, the USB list in debugfs,
// two drives on the UAS driver. Every record and every trace line must be
// what a kernel with per-host files for all three and usbfs gives, but for
// the one line that names debugfs: the sources differ, the disks do not.
TEST(FullScanOnACurrentKernel, GivesTheRecordsThatPerHostFilesAndUsbfsGive) {
  namespace qt = quarn::test;
  const auto scan = [](bool current_kernel) {
    Fixture root;
    reset_table();
    qt::ThreeDisks disks = qt::three_disks();
    disks.behind_hub.driver = "uas";
    disks.enclosure.driver = "usb-storage";
    disks.usb3.driver = "uas";
    for (qt::UsbDisk* d : {&disks.behind_hub, &disks.enclosure, &disks.usb3}) d->per_host_file = !current_kernel;
    qt::lay_out(root, disks);
    if (current_kernel) {
      root.write(qt::kDebugfsList, root.read(qt::kUsbfsList));
      root.remove(qt::kUsbfsList);
    }
    qt::write_partitions(root, {{8, 16, 976762584, "sdb"}, {8, 32, 1953514584, "sdc"}, {8, 48, 976762584, "sdd"},
                                {8, 64, 3907018584, "sde"}});
    dbg_flag = 1;
    const auto out = capture([] { LIB_USB_Storage_Info_Scan(); });
    dbg_flag = 0;
    std::vector<DeviceRecord> records(stor_info, stor_info + MAX_USB_DEVICES);
    return std::make_pair(records, trace_messages(out.err));
  };
  const auto [old_records, old_trace] = scan(false);
  const auto [records, trace] = scan(true);
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"sdb", "WX41A12345"}, {"sdc", "NAS1"}, {"sde", "S3DISK0001"}, {"sdd", "NAS1"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_STREQ(records[i].map_dev, expected[i].first) << i;
    EXPECT_STREQ(records[i].serial_num, expected[i].second) << i;
    EXPECT_STREQ(records[i].is_connected, "true") << i;
  }
  EXPECT_EQ(records[2].bus_num, 2);  // the USB 3 disk found its own USB identity by serial
  EXPECT_EQ(records[2].dev_num, 2);
  for (int i = 0; i < MAX_USB_DEVICES; ++i)
    EXPECT_EQ(std::memcmp(&records[i], &old_records[i], sizeof records[i]), 0) << "record " << i;
  std::vector<std::string> without_debugfs = trace;
  const auto line = std::find(without_debugfs.begin(), without_debugfs.end(),
                              std::string("USB device list: ") + qt::kDebugfsList);
  ASSERT_NE(line, without_debugfs.end());
  EXPECT_EQ(*(line - 1), "=====> LIB_Scan_Proc_USB_Storage_Info");
  without_debugfs.erase(line);
  EXPECT_EQ(without_debugfs, old_trace);
}

// Nothing outside the root is read: the machine running the tests has its own
// USB buses and partitions, and none of them may show up here.
TEST(FullScanOnAnEmptyRoot, FindsNothingAndWaitsForNothing) {
  Fixture empty;
  reset_table();
  std::vector<unsigned char> copy(sizeof stor_info, 0xAA);
  dbg_flag = 1;
  const auto out = capture([&] {
    LIB_USB_Storage_Info_Scan();
    LIB_Mfg_USB_Scan(copy.data());
  });
  dbg_flag = 0;
  EXPECT_EQ(trace_messages(out.err), (std::vector<std::string>{
                                         "=====> LIB_Scan_Proc_USB_Storage_Info",
                                         "=====> LIB_Scan_Sys_USB_Storage_Info",
                                         "=====> LIB_Scan_Sys_USB_Storage_Info",
                                         "=====> Mfg_Scan_Proc_USB_Storage_Info",
                                         "=====> LIB_Scan_Sys_USB_Storage_Info",
                                         "=====> LIB_Scan_Sys_USB_Storage_Info",
                                     }));
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(std::count(copy.begin(), copy.end(), 0), static_cast<long>(copy.size()));
  EXPECT_EQ(LIB_Get_USB_Count(), 0);
  uint64_t size = 7;
  LIB_Get_USB_Disk_Size("sda", &size);
  EXPECT_EQ(size, 7u);
  reset_table();
}

}  // namespace
