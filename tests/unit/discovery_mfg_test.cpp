// The manufacturing scan, on fixture roots.
#include <algorithm>
#include <cstring>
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
using quarn::test::hid_interface;
using quarn::test::reset_table;
using quarn::test::trace_messages;
using quarn::test::UsbInterface;
using quarn::test::UsbListDevice;
using quarn::test::write_usb_list;

// The scan writes into the global table stor_info, so the tests build on the shared fixture for a
// clean table. Each one writes a USB list below a fixture root, runs the scan and reads the
// records straight from that table.
class MfgTest : public quarn::test::CleanTableTest {};

// Port and product id follow from dev, so a record shows which device filled it: dev 3 gives port
// 1 and product id 0x2303. The serial is hexadecimal for the characters NAS1, which is the form
// the records are expected to hold.
UsbListDevice storage(int dev, const std::string& product) {
  UsbListDevice d;
  d.port = dev - 2;
  d.dev = dev;
  d.vendor = 0x0bc2;
  d.product_id = 0x2300 + static_cast<unsigned>(dev);
  d.manufacturer = "ACME Corp.";
  d.product = product;
  d.serial = "4E415331";
  return d;
}

TEST_F(MfgTest, OneRecordPerActiveStorageInterfaceInListOrder) {
  UsbListDevice then_hid = storage(4, "Then HID");
  // The active HID interface comes after the storage one of the same device. Only one record is
  // expected, so the storage mark must be used up by the first interface and not count again at
  // the second.
  then_hid.interfaces.push_back(hid_interface());
  UsbListDevice two_luns = storage(5, "Two interfaces");
  UsbInterface second;
  second.number = 1;
  // A second storage interface earns a record of its own, which is why device 5 stands twice in
  // the expected rows.
  two_luns.interfaces.push_back(second);
  UsbListDevice inactive_first = storage(6, "Inactive first");
  // The storage interface is inactive here, yet its line still sets the mark, and the active HID
  // line behind it then makes the record.
  inactive_first.interfaces = {UsbInterface{false}, hid_interface()};
  UsbListDevice no_storage = storage(7, "Keyboard");
  no_storage.interfaces = {hid_interface(0)};
  write_usb_list(fx, {quarn::test::usb_root_hub(1, 8), quarn::test::usb_hub(1, 1, 2), storage(3, "First"), then_hid,
                      two_luns, no_storage, inactive_first});
  EXPECT_EQ(Mfg_Scan_Proc_USB_Storage_Info(), 0);
  // Rows are in list order, not in order of device number. Device 7 has no storage interface and
  // leaves no gap, so device 6 follows directly on the two records of device 5.
  const struct {
    int dev;
    const char* product;
  } expected[] = {{3, "First"}, {4, "Then_HID"}, {5, "Two_interfaces"}, {5, "Two_interfaces"}, {6, "Inactive_first"}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const DeviceRecord& r = stor_info[i];
    EXPECT_EQ(r.dev_num, expected[i].dev) << i;
    EXPECT_STREQ(r.product, expected[i].product) << i;
    EXPECT_EQ(r.bus_num, 1) << i;
    EXPECT_EQ(r.usb_port, expected[i].dev - 2) << i;
    EXPECT_EQ(r.vendor_id, 0x0bc2u) << i;
    EXPECT_EQ(r.product_id, 0x2300u + static_cast<unsigned>(expected[i].dev)) << i;
    EXPECT_STREQ(r.manufacturer, "ACME_Corp_") << i;
    EXPECT_STREQ(r.serial_num, "NAS1") << i;
    EXPECT_STREQ(r.fw_ver, "1.00") << i;
    EXPECT_STREQ(r.usb_version, "2.00") << i;
    EXPECT_STREQ(r.usb_speed, "480") << i;
    EXPECT_STREQ(r.is_connected, "true") << i;
    // The list knows neither block device nor SCSI host, so this scan alone leaves both fields at
    // their cleared values.
    EXPECT_STREQ(r.map_dev, "") << i;
    EXPECT_EQ(r.host_no, 0) << i;
  }
  // A bus number of 0 marks an unused record, so this proves that no sixth one was written.
  EXPECT_EQ(stor_info[std::size(expected)].bus_num, 0);
}

TEST_F(MfgTest, EachRecordIsTracedWithoutDeviceOrSize) {
  UsbListDevice d = storage(3, "Disk");
  // Without a serial the trace still prints its line, with nothing behind the equals sign.
  d.serial.reset();
  write_usb_list(fx, {d});
  dbg_flag = 1;
  const auto out = capture([] { Mfg_Scan_Proc_USB_Storage_Info(); });
  // The ids are printed in hexadecimal without leading zeros: 0x0bc2 appears as bc2, and 0x2300 +
  // 3 as 2303. Comparing the whole vector also fixes the order of the lines.
  EXPECT_EQ(trace_messages(out.err), (std::vector<std::string>{
                                         "=====> Mfg_Scan_Proc_USB_Storage_Info", "--> usb storage", "dev=",
                                         "Bus=1,Port=1,Dev=3", "vid=bc2 , pid=2303", "manufacturer=ACME_Corp_",
                                         "product=Disk", "fw_ver=1.00", "serial_num=", "usb_version=2.00",
                                         "usb_speed=480", "bus_num=1", "dev_num=3", "total_size=0", "str_size=",
                                     }));
}

TEST_F(MfgTest, LimitsOfTheListAndTheTable) {
  struct Case {
    const char* name;
    std::string list;  // empty: no list at all
    int status;
    int records;
  };
  std::string fifteen;
  // Devices 2 to 16 make one record each until the table is full. The last of them is device 16,
  // the number looked for below.
  for (int dev = 2; dev < 17; ++dev) fifteen += quarn::test::usb_list_block(storage(dev, "D"));
  // A piece holds at most 127 characters: "I:" ends one piece and "*" begins
  // the next, so no piece holds "I:*".
  const std::string split = "\nT:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  2 Spd=480  MxCh= 0\n"
                            "S:  Product=" + std::string(113, 'P') + "I:*08(stor.)\n";
  // Only a missing list gives -1; a list without a usable storage interface still gives 0. In the
  // last case "I:*" and the storage mark stand inside a product line, and since both are looked
  // for anywhere in a line, it counts as an active storage interface.
  const Case cases[] = {
      {"no list", "", -1, 0},
      {"fifteen storage devices", fifteen, 0, MAX_USB_DEVICES},
      {"a line read in pieces", split, 0, 0},
      {"the same line whole", "\nT:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  2 Spd=480  MxCh= 0\nS:  Product=PI:*08(stor.)\n", 0, 1},
  };
  for (const auto& c : cases) {
    Fixture root;
    // Records left by the previous case would be counted in this one.
    reset_table();
    if (!c.list.empty()) root.write("/proc/bus/usb/devices", c.list);
    EXPECT_EQ(Mfg_Scan_Proc_USB_Storage_Info(), c.status) << c.name;
    int records = 0;
    for (const auto& r : stor_info) {
      records += r.bus_num != 0;
      EXPECT_NE(r.dev_num, 16) << c.name << ": the fifteenth device got a record";
    }
    EXPECT_EQ(records, c.records) << c.name;
  }
}

TEST_F(MfgTest, TheWholeTableIsCopiedAfterTheWalk) {
  // A two-disk enclosure gets no second record in manufacturing mode.
  quarn::test::UsbDisk enclosure;
  enclosure.ports = "2";
  enclosure.dev = 3;
  enclosure.vendor = quarn::kHouseVendorId;
  enclosure.product_id = quarn::kDualDiskProductId;
  enclosure.product = "Dual Drive";
  enclosure.serial = "DD01";
  enclosure.host = 5;
  // Both units belong to one device at host 5, and only the first, sdc, is expected in the table.
  enclosure.luns = {"sdc", "sdd"};
  quarn::test::attach(fx, enclosure);
  write_usb_list(fx, {quarn::test::usb_root_hub(1), quarn::test::list_entry(enclosure)});
  quarn::test::write_partitions(fx, {{8, 32, 1048576, "sdc"}, {8, 48, 1048576, "sdd"}});
  // The filler differs from a cleared table, so a byte that the copy left out would fail the
  // comparison below.
  std::vector<unsigned char> dst(sizeof stor_info, 0xAA);
  void* result = nullptr;
  const auto out = capture([&] { result = LIB_Mfg_USB_Scan(dst.data()); });
  EXPECT_EQ(result, dst.data());
  EXPECT_EQ(std::memcmp(dst.data(), stor_info, sizeof stor_info), 0);
  EXPECT_EQ(out.out, "");
  const DeviceRecord& r = stor_info[0];
  EXPECT_STREQ(r.product, "Dual_Drive");
  EXPECT_STREQ(r.serial_num, "DD01");
  EXPECT_STREQ(r.map_dev, "sdc");
  EXPECT_EQ(r.total_size, 1048576u);
  // The partition list counts blocks of 1 KiB: 1048576 / 1024 / 1024 is 1.00 GB.
  EXPECT_STREQ(r.str_size, "1.00 GB");
  EXPECT_STREQ(r.usb_version, " 2.00");  // the walk's text replaces the list's
  // The disk sits at host 5, but neither the list scan nor the walk enters a host number in the
  // record.
  EXPECT_EQ(r.host_no, 0);
  EXPECT_EQ(stor_info[1].bus_num, 0);
  EXPECT_STREQ(stor_info[1].map_dev, "");
}

TEST_F(MfgTest, NoStorageDeviceCopiesAnAllZeroTable) {
  write_usb_list(fx, {quarn::test::usb_root_hub(1), quarn::test::usb_hub(1, 1, 2)});
  std::vector<unsigned char> dst(sizeof stor_info, 0xAA);
  EXPECT_EQ(LIB_Mfg_USB_Scan(dst.data()), dst.data());
  // Every byte started as 0xAA, so a full count of zeros shows that the entire table was copied
  // even though nothing was found.
  EXPECT_EQ(std::count(dst.begin(), dst.end(), 0), static_cast<long>(dst.size()));
}

}  // namespace
