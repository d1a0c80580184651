// The USB device list correlation, on fixture roots.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
using quarn::test::UsbListDevice;
using quarn::test::write_usb_list;

class CorrelationTest : public quarn::test::CleanTableTest {};

// A record as the host scan leaves it.
void host_record(int i, const char* product, const char* serial, const char* map_dev = "") {
  std::strcpy(stor_info[i].manufacturer, "ACME");
  std::strcpy(stor_info[i].product, product);
  std::strcpy(stor_info[i].serial_num, serial);
  std::strcpy(stor_info[i].map_dev, map_dev);
  stor_info[i].host_no = 4 + i;
}

UsbListDevice disk(int dev, std::optional<std::string> product, std::optional<std::string> serial) {
  UsbListDevice d;
  d.port = dev - 2;
  d.dev = dev;
  d.vendor = 0x1058;
  d.product_id = 0x0700 + static_cast<unsigned>(dev);
  d.manufacturer = "ACME";
  d.product = std::move(product);
  d.serial = std::move(serial);
  return d;
}

TEST_F(CorrelationTest, AMatchedRecordGetsTheUsbFieldsAndKeepsItsTexts) {
  host_record(0, "Other_name", "WX41A123", "sdb");
  stor_info[0].total_size = 2048;
  std::strcpy(stor_info[0].str_size, "2.00 MB");
  UsbListDevice d = disk(3, "Travel Disk", "WX41A123");
  d.port = 1;
  d.speed = "1.5";
  d.bcd_usb = 0x0110;
  d.bcd_device = 0x1030;
  d.manufacturer = "ACME Corp.";
  // A matched interface uses the storage mark up: the HID interface behind it makes no attempt.
  d.interfaces.push_back(quarn::test::hid_interface());
  write_usb_list(fx, {quarn::test::usb_root_hub(1), d});
  dbg_flag = 1;
  const auto out = capture([] { LIB_Scan_Proc_USB_Storage_Info(); });
  const DeviceRecord& r = stor_info[0];
  EXPECT_EQ(r.bus_num, 1);
  EXPECT_EQ(r.usb_port, 1);
  EXPECT_EQ(r.dev_num, 3);
  EXPECT_EQ(r.vendor_id, 0x1058u);
  EXPECT_EQ(r.product_id, 0x0703u);
  EXPECT_STREQ(r.fw_ver, "10.30");
  EXPECT_STREQ(r.is_connected, "true");
  EXPECT_STREQ(r.usb_version, "1.10");
  EXPECT_STREQ(r.usb_speed, "1");
  EXPECT_STREQ(r.manufacturer, "ACME");
  EXPECT_STREQ(r.product, "Other_name");
  EXPECT_STREQ(r.serial_num, "WX41A123");
  EXPECT_EQ(r.host_no, 4);
  const std::vector<std::string> expected = {
      "=====> LIB_Scan_Proc_USB_Storage_Info",
      "--> usb storage",
      "dev=sdb",
      "Bus=1,Port=1,Dev=3",
      "vid=1058 , pid=703",
      "manufacturer=ACME_Corp_",
      "product=Travel_Disk",
      "fw_ver=10.30",
      "serial_num=WX41A123",
      "usb_version=1.10",
      "usb_speed=1",
      "bus_num=1",
      "dev_num=3",
      "total_size=2048",
      "str_size=2.00 MB",
  };
  EXPECT_EQ(trace_messages(out.err), expected);
  EXPECT_EQ(out.out, "");
}

// Which device (by device number) each record ends with; 0 = none.
struct MatchCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> records;  // product, serial
  std::vector<UsbListDevice> list;
  std::vector<int> dev_of_record;
  int special_dev;
};

void run_match_cases(const Fixture& fx, const std::vector<MatchCase>& cases) {
  for (const auto& c : cases) {
    reset_table();
    for (std::size_t i = 0; i < c.records.size(); ++i) host_record(static_cast<int>(i), c.records[i].first, c.records[i].second);
    std::vector<UsbListDevice> list = {quarn::test::usb_root_hub(1, 8)};
    list.insert(list.end(), c.list.begin(), c.list.end());
    write_usb_list(fx, list);
    LIB_Scan_Proc_USB_Storage_Info();
    for (std::size_t i = 0; i < MAX_USB_DEVICES; ++i) {
      const int want = i < c.dev_of_record.size() ? c.dev_of_record[i] : 0;
      EXPECT_EQ(stor_info[i].dev_num, want) << c.name << ", record " << i;
      EXPECT_STREQ(stor_info[i].is_connected, want ? "true" : "") << c.name << ", record " << i;
      if (i < c.records.size()) {
        EXPECT_STREQ(stor_info[i].product, c.records[i].first) << c.name;
      }
    }
    EXPECT_EQ(special_stor_info.dev_num, c.special_dev) << c.name;
  }
}

TEST_F(CorrelationTest, SerialWinsAnywhereAndTwinsKeepTheirOwnRecords) {
  run_match_cases(fx, {
      {"hexadecimal serial and normalised product compare like with like",
       {{"Disk_A", "NAS1"}, {"USB_3_0_Disk", "None"}},
       {disk(2, "Whatever", "4E415331"), disk(3, "USB 3.0 Disk", std::nullopt)},
       {2, 3},
       0},
      {"serial at a higher index beats a product match at a lower one",
       {{"P", "OTHER1"}, {"Q", "OTHER2"}, {"R", "WX41A123"}},
       {disk(2, "P", "WX41A123")},
       {0, 0, 2},
       0},
      {"two serial-less disks of one model go to two records",
       {{"Basic_Drive", "None"}, {"Basic_Drive", "None"}},
       {disk(2, "Basic Drive", std::nullopt), disk(3, "Basic Drive", std::nullopt)},
       {2, 3},
       0},
      {"four disks of one model with distinct serials",
       {{"Basic_Drive", "WXA"}, {"Basic_Drive", "WXB"}, {"Basic_Drive", "WXC"}, {"Basic_Drive", "WXD"}},
       {disk(2, "Basic Drive", "WXC"), disk(3, "Basic Drive", "WXA"), disk(4, "Basic Drive", "WXD"), disk(5, "Basic Drive", "WXB")},
       {3, 5, 2, 4},
       0},
      {"a third drive of the twins' model takes neither twin's record",
       {{"Basic_Drive", "WXA"}, {"Basic_Drive", "WXB"}},
       {disk(2, "Basic Drive", "WXA"), disk(3, "Basic Drive", "WXB"), disk(4, "Basic Drive", "WXZ")},
       {2, 3, 4},  // unmatched, so placed in the free record for the device tree walk
       4},
      {"nor when it is listed before them",
       {{"Basic_Drive", "WXA"}, {"Basic_Drive", "WXB"}},
       {disk(4, "Basic Drive", "WXZ"), disk(2, "Basic Drive", "WXA"), disk(3, "Basic Drive", "WXB")},
       {2, 3, 4},
       4},
      {"a serial-less drive listed first leaves the record of the drive listed after it",
       {{"USB_HARDDRIVE", "NAS1"}, {"USB_HARDDRIVE", "None"}},
       {disk(2, "USB HARDDRIVE", std::nullopt), disk(3, "USB HARDDRIVE", "4E415331")},
       {3, 2},
       0},
      {"a product text of another record is no serial match",
       {{"WXA", "None"}},
       {disk(2, std::nullopt, "WXA")},
       {2},  // unmatched, so the fallback places it in the record without a vendor id
       2},
  });
}

// More devices than the correlation holds back before it acts: every one
// still finds its record, and each decoded serial's trace line still comes
// just before its device's lines.
TEST_F(CorrelationTest, ALongListKeepsItsMatchesAndItsTraceInListOrder) {
  std::vector<UsbListDevice> list = {quarn::test::usb_root_hub(1, 15)};
  std::vector<std::string> expected = {"=====> LIB_Scan_Proc_USB_Storage_Info"};
  for (int i = 0; i < MAX_USB_DEVICES; ++i) {
    const std::string serial = "SER" + std::to_string(10 + i);
    host_record(i, "Same Disk", serial.c_str());
    char hex[64] = "";
    for (std::size_t k = 0; k < serial.size(); ++k) std::snprintf(hex + 2 * k, 3, "%02X", serial[k]);
    // Listed in reverse, so that no record is found at its own index.
    list.insert(list.begin() + 1, disk(2 + i, "Same Disk", std::string(hex)));
  }
  for (int i = MAX_USB_DEVICES - 1; i >= 0; --i) {
    expected.push_back("Convert serial_num => SER" + std::to_string(10 + i));
    expected.push_back("--> usb storage");
  }
  write_usb_list(fx, list);
  dbg_flag = 1;
  const auto out = capture([] { LIB_Scan_Proc_USB_Storage_Info(); });
  dbg_flag = 0;
  for (int i = 0; i < MAX_USB_DEVICES; ++i) EXPECT_EQ(stor_info[i].dev_num, 2 + i) << i;
  std::vector<std::string> got;
  for (const auto& line : trace_messages(out.err))
    if (line.starts_with("=====>") || line.starts_with("Convert") || line == "--> usb storage") got.push_back(line);
  EXPECT_EQ(got, expected);
}

TEST_F(CorrelationTest, OnlyASingleUnmatchedInterfaceIsPlaced) {
  UsbListDevice with_hid = disk(5, "Stranger", "S5");
  with_hid.interfaces.push_back(quarn::test::hid_interface());
  UsbListDevice hub = quarn::test::usb_hub(1, 1, 6);
  run_match_cases(fx, {
      {"one unmatched device goes to the first record without a vendor id",
       {{"A", "SA"}, {"B", "SB"}},
       {disk(2, "A", "SA"), disk(3, "B", "SB"), disk(4, "Stranger", "S4"), hub},
       {2, 3, 4},
       4},
      {"the receiving record may be a host-scan record that found no partner",
       {{"A", "SA"}, {"Unlisted", "SU"}, {"B", "SB"}},
       {disk(2, "A", "SA"), disk(3, "B", "SB"), disk(4, "Stranger", "S4")},
       {2, 4, 3},
       4},
      {"a further active interface of the unmatched device counts again",
       {{"A", "SA"}},
       {disk(2, "A", "SA"), with_hid},
       {2},
       5},
      {"two unmatched devices: none is placed; the first is remembered",
       {{"A", "SA"}},
       {disk(4, "Stranger", "S4"), disk(2, "A", "SA"), disk(5, "Other", "S5")},
       {2},
       4},
      {"a device whose serial and product are both missing never matches",
       {{"", ""}},
       {disk(3, std::nullopt, std::nullopt)},
       {3},
       3},
  });
}

TEST_F(CorrelationTest, AFurtherInterfaceOfAMatchedDeviceStaysWithItsRecord) {
  host_record(0, "Dock", "None");
  // The dock's texts change between its interfaces; the block's match holds.
  fx.write("/proc/bus/usb/devices",
           "\nT:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  2 Spd=480  MxCh= 0\n"
           "P:  Vendor=1058 ProdID=0702 Rev= 1.00\n"
           "S:  Product=Dock\n"
           "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n"
           "S:  Product=Card slot\n"
           "I:* If#= 1 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n"
           "\nT:  Bus=01 Lev=01 Prnt=01 Port=01 Cnt=02 Dev#=  3 Spd=480  MxCh= 0\n"
           "P:  Vendor=1058 ProdID=0703 Rev= 1.00\n"
           "S:  Product=Stranger\n"
           "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n");
  dbg_flag = 1;
  const auto out = capture([] { LIB_Scan_Proc_USB_Storage_Info(); });
  const auto lines = trace_messages(out.err);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "--> usb storage"), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "product=Card_slot"), 1);
  EXPECT_EQ(stor_info[0].dev_num, 2);
  // The second interface was no unmatched one: the stranger is still placed.
  EXPECT_EQ(stor_info[1].dev_num, 3);
  EXPECT_EQ(special_stor_info.dev_num, 3);
}

TEST_F(CorrelationTest, AnEmptyOrMissingListChangesNoRecord) {
  host_record(0, "Disk", "S1", "sdb");
  const DeviceRecord before = stor_info[0];
  for (const char* list : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
    if (list)
      fx.write("/proc/bus/usb/devices", list);
    else
      fx.remove("/proc/bus/usb/devices");
    LIB_Scan_Proc_USB_Storage_Info();
    EXPECT_EQ(std::memcmp(&stor_info[0], &before, sizeof before), 0);
    EXPECT_EQ(stor_info[1].vendor_id, 0u);
  }
}

// Kernels since 3.5 keep the list in debugfs. Both readers of the list, the
// correlation and the manufacturing scan, go there only when usbfs has none.
TEST_F(CorrelationTest, TheListIsReadFromDebugfsOnlyWhenUsbfsHasNone) {
  using quarn::test::kDebugfsList;
  using quarn::test::kUsbfsList;
  enum class Usbfs { absent, device_2, unreadable };
  struct Case {
    const char* name;
    Usbfs usbfs;
    bool debugfs;  // holds device 3
    int dev;       // the device the list gave; 0 for none
  } const cases[] = {
      {"usbfs only", Usbfs::device_2, false, 2},
      {"both: usbfs, as always", Usbfs::device_2, true, 2},
      {"debugfs only", Usbfs::absent, true, 3},
      {"neither: an empty list", Usbfs::absent, false, 0},
      {"usbfs there but unreadable: an empty list, as always", Usbfs::unreadable, true, 0},
  };
  const std::string debugfs_line = std::string("USB device list: ") + kDebugfsList;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool mfg : {false, true}) {
      Fixture root;
      reset_table();
      if (c.usbfs == Usbfs::device_2) write_usb_list(root, {disk(2, "Disk", "S1")}, kUsbfsList);
      if (c.usbfs == Usbfs::unreadable) root.mkdir(kUsbfsList);
      if (c.debugfs) write_usb_list(root, {disk(3, "Disk", "S1")}, kDebugfsList);
      host_record(0, "Disk", "S1");
      dbg_flag = 1;
      const auto out = capture([mfg] { mfg ? Mfg_Scan_Proc_USB_Storage_Info() : LIB_Scan_Proc_USB_Storage_Info(); });
      dbg_flag = 0;
      EXPECT_EQ(stor_info[0].dev_num, c.dev) << "mfg " << mfg;
      const auto lines = trace_messages(out.err);
      const bool from_debugfs = c.usbfs == Usbfs::absent && c.debugfs;
      EXPECT_EQ(std::count(lines.begin(), lines.end(), debugfs_line), from_debugfs ? 1 : 0) << "mfg " << mfg;
      // Said once, right behind the reader's own first line.
      if (from_debugfs) {
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], debugfs_line);
      }
    }
  }
}

TEST_F(CorrelationTest, EnclosureRecordsGetTheirSecondDiskOutsideManufacturingMode) {
  struct Case {
    bool mfg_mode;
    std::vector<std::string> expected;  // the two-disk trace lines
  } const cases[] = {
      {false, {"New Vessa dev=sdc", "Tarsk Corvana other disk:sdd", "New Vessa dev=sdf", "Tarsk Corvana other disk:sdg"}},
      {true, {}},
  };
  for (const auto& c : cases) {
    Fixture root;
    reset_table();
    // Two enclosures found by the host scan, and an ordinary disk between them.
    host_record(0, "Dual", "D1", "sdc");
    host_record(1, "Single", "S1", "sde");
    host_record(2, "Dual", "D2", "sdf");
    quarn::test::add_scsi_lun(root, 4, 1, "sdd");
    quarn::test::add_scsi_lun(root, 6, 1, "sdg");
    UsbListDevice first = disk(2, "Dual", "D1"), second = disk(4, "Dual", "D2");
    first.vendor = second.vendor = quarn::kHouseVendorId;
    first.product_id = second.product_id = quarn::kDualDiskProductId;
    write_usb_list(root, {first, disk(3, "Single", "S1"), second});
    if (c.mfg_mode) root.write("/tmp/mfg_mode", "");
    dbg_flag = 1;
    const auto out = capture([] { LIB_Scan_Proc_USB_Storage_Info(); });
    std::vector<std::string> two_disk;
    for (const auto& l : trace_messages(out.err))
      if (l.starts_with("New Vessa") || l.starts_with("Tarsk") || l.starts_with("Don't")) two_disk.push_back(l);
    EXPECT_EQ(two_disk, c.expected) << "mfg " << c.mfg_mode;
    EXPECT_STREQ(stor_info[3].map_dev, c.mfg_mode ? "" : "sdd");
    EXPECT_STREQ(stor_info[4].map_dev, c.mfg_mode ? "" : "sdg");
    EXPECT_EQ(stor_info[3].second_disk, c.mfg_mode ? 0 : 1);
    EXPECT_EQ(root.exists("/tmp/mfg_mode"), c.mfg_mode);  // never created or removed
  }
}

TEST_F(CorrelationTest, TheSwitchIsTestedBeforeTheListIsRead) {
  // An empty list: the two-disk step looks at the records as the host scan left them.
  host_record(0, "Dual", "D1", "sdc");
  stor_info[0].vendor_id = quarn::kHouseVendorId;
  stor_info[0].product_id = quarn::kDualDiskProductId;
  quarn::test::add_scsi_lun(fx, 4, 1, "sdd");
  fx.write("/proc/bus/usb/devices", "");
  LIB_Scan_Proc_USB_Storage_Info();
  EXPECT_STREQ(stor_info[1].map_dev, "sdd");
  EXPECT_EQ(stor_info[1].vendor_id, quarn::kHouseVendorId);
}

}  // namespace
