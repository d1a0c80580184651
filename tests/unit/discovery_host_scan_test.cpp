// The SCSI host scan, the disk size lookup and the host count, on fixture roots.
#include <cstring>
#include <optional>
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

using quarn::test::add_scsi_host;
using quarn::test::add_scsi_lun;
using quarn::test::capture;
using quarn::test::Fixture;
using quarn::test::HostFile;
using quarn::test::reset_table;
using quarn::test::trace_messages;
using quarn::test::write_host_file;
using quarn::test::write_partitions;

class HostScanTest : public quarn::test::CleanTableTest {};

bool all_zero(const DeviceRecord& r) {
  static const DeviceRecord zero{};
  return std::memcmp(&r, &zero, sizeof r) == 0;
}

TEST_F(HostScanTest, OneRecordPerHostFileFromHostFourToTenTwentyThree) {
  struct Case {
    const char* name;
    std::vector<int> hosts;
    std::vector<int> expected;
  } const cases[] = {
      {"no per-host file", {}, {}},
      {"hosts 4 and 7", {7, 4}, {4, 7}},
      {"the appliance's own hosts are never read; 1023 is, 1024 is not", {0, 3, 1023, 1024}, {1023}},
      {"a fifteenth host gets no record", {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
  };
  for (const auto& c : cases) {
    Fixture root;
    reset_table();
    for (int h : c.hosts) write_host_file(root, h, {"ACME", "Disk " + std::to_string(h), "None"});
    LIB_Scan_Proc_SCSI_USB();
    for (std::size_t i = 0; i < MAX_USB_DEVICES; ++i) {
      if (i < c.expected.size()) {
        EXPECT_EQ(stor_info[i].host_no, c.expected[i]) << c.name;
        EXPECT_EQ(std::string(stor_info[i].product), "Disk_" + std::to_string(c.expected[i])) << c.name;
      } else {
        EXPECT_TRUE(all_zero(stor_info[i])) << c.name << " record " << i;
      }
    }
    EXPECT_TRUE(all_zero(special_stor_info)) << c.name;
  }
}

// Only names that "%d" writes for a host number are per-host files.
TEST_F(HostScanTest, OtherNamesInTheDriversDirectoryAreNoHosts) {
  for (const char* name : {"04", "+6", "7.bak", "notes"})
    fx.write(std::string("/proc/scsi/usb-storage/") + name, quarn::test::host_file_text(4, {"ACME", name, "None"}));
  write_host_file(fx, 9, {"ACME", "Nine", "None"});
  LIB_Scan_Proc_SCSI_USB();
  EXPECT_EQ(stor_info[0].host_no, 9);
  EXPECT_STREQ(stor_info[0].product, "Nine");
  for (int i = 1; i < MAX_USB_DEVICES; ++i) EXPECT_TRUE(all_zero(stor_info[i])) << i;
}

TEST_F(HostScanTest, VendorProductAndSerialAreNormalised) {
  struct Case {
    std::string file;
    std::string manufacturer;
    std::string product;
    std::string serial;
  } const cases[] = {
      {quarn::test::host_file_text(4, {"Generic USB", "USB 3.0 Disk", "4E415331"}), "Generic_USB", "USB_3_0_Disk",
       "NAS1"},
      {quarn::test::host_file_text(4, {"ACME", "Disk", "XYZ123"}), "ACME", "Disk", "XYZ123"},
      {"       Vendor: First\r\n       Vendor: Second  \n", "Second", "kept", "kept"},
      {"no colon at all Vendor\n     Protocol: Vendor-less key\n", "kept", "kept", "kept"},
      {"       Vendor: " + std::string(100, 'v') + "\n", std::string(63, 'v'), "kept", "kept"},
      {"Serial Number: " + std::string(100, '4') + "\n", "kept", "kept", std::string(50, 'D')},
  };
  for (const auto& c : cases) {
    Fixture root;
    reset_table();
    std::strcpy(stor_info[0].manufacturer, "kept");
    std::strcpy(stor_info[0].product, "kept");
    std::strcpy(stor_info[0].serial_num, "kept");
    root.write("/proc/scsi/usb-storage/4", c.file);
    LIB_Scan_Proc_SCSI_USB();
    EXPECT_EQ(stor_info[0].manufacturer, c.manufacturer) << c.file;
    EXPECT_EQ(stor_info[0].product, c.product) << c.file;
    EXPECT_EQ(stor_info[0].serial_num, c.serial) << c.file;
    EXPECT_EQ(stor_info[0].host_no, 4);
  }
}

TEST_F(HostScanTest, BlockDeviceAndSizeNeverCarryOverToTheNextHost) {
  write_host_file(fx, 4, {"ACME", "Big", "S4"});
  write_host_file(fx, 5, {"ACME", "Missing", "S5"});
  write_host_file(fx, 6, {"ACME", "Empty LUN", "S6"});
  write_host_file(fx, 7, {"ACME", "No LUN", "S7"});
  write_host_file(fx, 8, {"ACME", "Long name", "S8"});
  write_host_file(fx, 9, {"ACME", "Longest name", "S9"});
  add_scsi_lun(fx, 4, 0, "sdb");
  add_scsi_lun(fx, 5, 0, "sdc");
  add_scsi_lun(fx, 6, 0, "");
  add_scsi_lun(fx, 8, 0, "sdabcdef");
  add_scsi_lun(fx, 9, 0, "sdabcde");
  write_partitions(fx, {{8, 16, 1953514584, "sdb"}, {8, 17, 1953512001, "sdb1"}, {8, 0, 4096, "sdabcde"}});
  LIB_Scan_Proc_SCSI_USB();
  struct Expect {
    int host;
    const char* map_dev;
    uint64_t total;
    const char* str_size;
  } const expected[] = {
      {4, "sdb", 1953514584, "1863.02 GB"},
      {5, "sdc", 0, ""},
      {6, "", 0, ""},
      {7, "", 0, ""},
      // Cut to the field it would be another device, the one of host 9.
      {8, "", 0, ""},
      {9, "sdabcde", 4096, "4.00 MB"},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& e = expected[i];
    EXPECT_EQ(stor_info[i].host_no, e.host) << i;
    EXPECT_STREQ(stor_info[i].map_dev, e.map_dev) << i;
    EXPECT_EQ(stor_info[i].total_size, e.total) << i;
    EXPECT_STREQ(stor_info[i].str_size, e.str_size) << i;
    EXPECT_EQ(stor_info[i].bus_num, 0) << i;  // the host scan writes no USB field
    EXPECT_EQ(stor_info[i].vendor_id, 0u) << i;
  }
}

TEST_F(HostScanTest, ASecondScanWritesTheSameRecordsAgain) {
  write_host_file(fx, 9, {"ACME", "Disk", "S9"});
  add_scsi_lun(fx, 9, 0, "sdb");
  write_partitions(fx, {{8, 16, 2048, "sdb"}});
  LIB_Scan_Proc_SCSI_USB();
  std::strcpy(stor_info[0].lock_state, "locked");  // not the scan's to touch
  fx.remove("/sys/class/scsi_host/host9/device/target9:0:0/9:0:0:0/block");
  LIB_Scan_Proc_SCSI_USB();
  EXPECT_STREQ(stor_info[0].map_dev, "");
  EXPECT_EQ(stor_info[0].total_size, 0u);
  EXPECT_STREQ(stor_info[0].str_size, "");
  EXPECT_STREQ(stor_info[0].lock_state, "locked");
  EXPECT_TRUE(all_zero(stor_info[1]));
}

// ---- hosts without a per-host file ------------------------------------------------------

// A host on its own USB device (bus 1, root port host - 3), as the kernel lays
// it out: the class entry's proc_name, and the device's texts above the
// host's interface.
quarn::test::UsbDisk sysfs_host(int host, std::optional<std::string> driver, std::optional<std::string> manufacturer,
                                std::optional<std::string> product, std::optional<std::string> serial,
                                std::string dev = "") {
  quarn::test::UsbDisk d;
  d.host = host;
  d.ports = std::to_string(host - 3);
  d.per_host_file = false;
  d.driver = std::move(driver);
  d.manufacturer = std::move(manufacturer);
  d.product = std::move(product);
  d.serial = std::move(serial);
  d.luns = {std::move(dev)};
  return d;
}

TEST_F(HostScanTest, AUsbStorageHostWithoutAPerHostFileIsReadFromSysfsInHostOrder) {
  struct Host {
    int host;
    bool per_host_file;
    std::optional<std::string> driver;
    std::optional<std::string> interface_class = std::nullopt;
  };
  struct Case {
    const char* name;
    std::vector<Host> hosts;
    // host_no and product of each record: "File_<h>" from the per-host file,
    // "Sys_<h>" from sysfs.
    std::vector<std::pair<int, std::string>> expected;
  } const cases[] = {
      {"both kinds interleave by host number",
       {{9, true, "usb-storage"}, {5, false, "uas"}, {4, true, std::nullopt}, {7, false, "usb-storage"}},
       {{4, "File_4"}, {5, "Sys_5"}, {7, "Sys_7"}, {9, "File_9"}}},
      {"only the two USB storage drivers count",
       {{4, false, "ahci"}, {5, false, "scsi_debug"}, {6, false, "uasp"}, {7, false, ""}, {8, false, std::nullopt},
        {9, false, "usb-storage2"}, {10, false, "uas\r"}},
       {{10, "Sys_10"}}},
      {"a per-host file is read as before, whatever sysfs says", {{6, true, "uas"}}, {{6, "File_6"}}},
      // The UAS driver of 6.1 sets no proc_name: its hosts read "(null)".
      {"a host on a mass storage interface counts whatever its proc_name",
       {{5, false, "(null)", "08"}, {6, false, std::nullopt, "08"}, {7, false, "(null)", "09"},
        {8, false, "(null)", std::nullopt}, {9, false, "(null)", "080"}},
       {{5, "Sys_5"}, {6, "Sys_6"}}},
      {"the appliance's own hosts are never USB storage", {{3, false, "usb-storage"}}, {}},
  };
  for (const auto& c : cases) {
    Fixture root;
    reset_table();
    for (const auto& h : c.hosts) {
      const std::string n = std::to_string(h.host);
      quarn::test::UsbDisk d = sysfs_host(h.host, h.driver, "ACME", "Sys " + n, "SYS" + n);
      d.interface_class = h.interface_class;
      quarn::test::attach(root, d);
      if (h.per_host_file) write_host_file(root, h.host, {"ACME", "File " + n, "FILE" + n});
    }
    LIB_Scan_Proc_SCSI_USB();
    for (std::size_t i = 0; i < MAX_USB_DEVICES; ++i) {
      if (i >= c.expected.size()) {
        EXPECT_TRUE(all_zero(stor_info[i])) << c.name << " record " << i;
        continue;
      }
      EXPECT_EQ(stor_info[i].host_no, c.expected[i].first) << c.name;
      EXPECT_EQ(stor_info[i].product, c.expected[i].second) << c.name;
    }
  }
}

// A host read from sysfs gets exactly the record that a per-host file with
// the same texts gives: the same helpers, the same fallbacks, the same block
// device and size, and no other field.
TEST_F(HostScanTest, SysfsTextsGiveTheRecordThePerHostFileGives) {
  struct Case {
    const char* name;
    std::optional<std::string> manufacturer, product, serial;  // as the device gives them; none = absent
  } const cases[] = {
      {"plain", "ACME", "Portable Drive", "WX41A12345"},
      {"punctuation and hexadecimal serial", "Generic USB", "USB 3.0 Disk", "4E415331"},
      {"no strings at all: the driver's fallbacks", std::nullopt, std::nullopt, std::nullopt},
      {"trailing blanks and carriage return", "ACME  \r", "Disk \t", "S1 "},
      {"longer than the fields", std::string(100, 'v'), std::string(300, 'p'), std::string(100, '4')},
      {"empty strings stay empty", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto scan = [&](bool per_host_file) {
      Fixture root;
      reset_table();
      quarn::test::UsbDisk d = sysfs_host(6, "uas", c.manufacturer, c.product, c.serial, "sdb");
      d.per_host_file = per_host_file;
      quarn::test::attach(root, d);
      write_partitions(root, {{8, 16, 1953514584, "sdb"}});
      dbg_flag = 1;
      const auto out = capture([] { LIB_Scan_Proc_SCSI_USB(); });
      dbg_flag = 0;
      return std::make_pair(stor_info[0], trace_messages(out.err));
    };
    const auto [from_file, file_trace] = scan(true);
    const auto [from_sysfs, sysfs_trace] = scan(false);
    EXPECT_EQ(std::memcmp(&from_file, &from_sysfs, sizeof from_file), 0)
        << from_sysfs.manufacturer << "|" << from_sysfs.product << "|" << from_sysfs.serial_num;
    EXPECT_EQ(sysfs_trace, file_trace);
    EXPECT_STREQ(from_sysfs.map_dev, "sdb");
    EXPECT_EQ(from_sysfs.host_no, 6);
    EXPECT_TRUE(all_zero(stor_info[1]));
  }
}

TEST_F(HostScanTest, OnlyTheFirstLineOfASysfsAttributeCounts) {
  quarn::test::attach(fx, sysfs_host(4, "uas", "ACME", "Disk", "S1"));
  fx.write("/sys/bus/usb/devices/usb1/1-1/manufacturer", "First Line\nSecond\n");
  fx.write("/sys/bus/usb/devices/usb1/1-1/serial", "4E415331");  // no line end at all
  LIB_Scan_Proc_SCSI_USB();
  EXPECT_STREQ(stor_info[0].manufacturer, "First_Line");
  EXPECT_STREQ(stor_info[0].serial_num, "NAS1");
}

// ---- size lookup ---------------------------------------------------------------------

TEST_F(HostScanTest, DiskSizeTakesTheLastRowWhoseNameIsTheDevice) {
  struct Case {
    const char* name;
    std::string list;
    const char* dev;
    uint64_t expected;
  } const cases[] = {
      {"kernel row", quarn::test::partitions_text({{8, 16, 976762584, "sdb"}}), "sdb", 976762584},
      {"only a partition listed", quarn::test::partitions_text({{8, 17, 976760001, "sdb1"}}), "sdb", 12345},
      {"listed twice: last wins", "   8  16  100 sdb\n   8  32  200 sdb\n", "sdb", 200},
      {"a short row keeps the words it does not reach", "   8  16  100 sdb\n   8  32  555\n", "sdb", 555},
      {"the last row without a line end", "major minor  #blocks  name\n\n   8  16  777 sdc", "sdc", 777},
      {"the heading never matches a disk", "major minor  #blocks  name\n\n", "name", 0},
      {"an extended container", quarn::test::partitions_text({{8, 18, 1, "sdb2"}}), "sdb2", 1},
  };
  for (const auto& c : cases) {
    fx.write("/proc/partitions", c.list);
    uint64_t size = 12345;
    if (std::string(c.dev) == "name") size = 0;
    EXPECT_EQ(LIB_Get_USB_Disk_Size(c.dev, &size), 0) << c.name;
    EXPECT_EQ(size, c.expected) << c.name;
  }
}

// A disk plugged in while the scan runs: its host's file is opened after the
// list was read for the host before it, and by then the kernel has made its
// block directory and listed it.
const Fixture* g_plugging = nullptr;
void plug_in_host_five(std::string_view path) {
  if (!g_plugging || path != "/proc/scsi/usb-storage/5") return;
  add_scsi_lun(*g_plugging, 5, 0, "sdc");
  write_partitions(*g_plugging, {{8, 16, 1000, "sdb"}, {8, 32, 2000, "sdc"}});
  g_plugging = nullptr;
}

TEST_F(HostScanTest, ADiskThatAppearsDuringTheScanGetsItsSize) {
  write_host_file(fx, 4, {"ACME", "Disk", "S4"});
  add_scsi_lun(fx, 4, 0, "sdb");
  write_host_file(fx, 5, {"ACME", "Disk", "S5"});
  add_scsi_host(fx, 5);
  write_partitions(fx, {{8, 16, 1000, "sdb"}});
  g_plugging = &fx;
  quarn::platform::stats().opened = plug_in_host_five;
  LIB_Scan_Proc_SCSI_USB();
  quarn::platform::stats().opened = nullptr;
  EXPECT_EQ(g_plugging, nullptr) << "the scan never opened host 5's file";
  EXPECT_STREQ(stor_info[1].map_dev, "sdc");
  EXPECT_EQ(stor_info[1].total_size, 2000u);
  EXPECT_EQ(stor_info[0].total_size, 1000u);
}

TEST_F(HostScanTest, DiskSizeIsTracedAndAMissingListLeavesTheCallersValue) {
  dbg_flag = 1;
  fx.write("/proc/partitions", quarn::test::partitions_text({{8, 16, 2048, "sdb"}}));
  uint64_t size = 0;
  const auto out = capture([&] { LIB_Get_USB_Disk_Size("sdb", &size); });
  EXPECT_EQ(trace_messages(out.err), std::vector<std::string>{"size=2048"});
  fx.remove("/proc/partitions");
  size = 99;
  EXPECT_EQ(LIB_Get_USB_Disk_Size("sdb", &size), -1);
  EXPECT_EQ(size, 99u);
}

// ---- host count ---------------------------------------------------------------------------

TEST_F(HostScanTest, CountLeavesTheAppliancesOwnHostsOut) {
  struct Case {
    std::vector<std::string> entries;
    int expected;
  } const cases[] = {
      {{"host0", "host1", "host2", "host3", "host4", "host12"}, 2},
      {{"host0", "host1", "host2", "host3"}, 0},
      {{"host30", "other"}, 2},  // whatever its name
      {{}, 0},
  };
  for (const auto& c : cases) {
    Fixture root;
    root.mkdir("/sys/class/scsi_host");
    for (const auto& e : c.entries) root.mkdir("/sys/class/scsi_host/" + e);
    EXPECT_EQ(LIB_Get_USB_Count(), c.expected);
  }
  Fixture empty_root;
  dbg_flag = 1;
  const auto out = capture([] { EXPECT_EQ(LIB_Get_USB_Count(), 0); });  // no directory at all
  EXPECT_EQ(trace_messages(out.err), std::vector<std::string>{"USB storage count = 0"});
}

}  // namespace
