// The device tree walk, on fixture roots (its waits are in the slow suite).
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarn.h"
#include "support/appliance.h"
#include "support/fixture.h"
#include "support/table_test.h"
#include "support/trace_lines.h"

namespace {

using quarn::test::add_sysfs_usb_device;
using quarn::test::capture;
using quarn::test::Fixture;
using quarn::test::reset_table;
using quarn::test::SysfsUsbDevice;
using quarn::test::trace_messages;

// The walk fills only records that already carry a bus and device number, so each test enters
// these first, then builds the device tree and runs the walk on one bus.
class WalkTest : public quarn::test::CleanTableTest {
 protected:
  // Runs the walk of one bus with the trace on; its trace and console output.
  quarn::test::Output walk(int bus) {
    dbg_flag = 1;
    auto out = capture([&] { LIB_Scan_Sys_USB_Storage_Info(bus); });
    // The flag is global, so it is switched off again once the output is captured.
    dbg_flag = 0;
    return out;
  }
};

// A record that the correlation gave a USB identity but no block device.
void usb_record(int i, int bus, int dev) {
  // Bus and device number are what the walk finds a record by. The block device stays empty, which
  // is what allows the walk to fill the record.
  stor_info[i].bus_num = bus;
  stor_info[i].dev_num = dev;
  stor_info[i].vendor_id = 0x1058;
  // A marker text: where it is still there after the walk, the field was not written.
  std::strcpy(stor_info[i].usb_speed, "old");
  std::strcpy(stor_info[i].usb_version, "old");
}

// A host of -1 is used for hubs, which have no SCSI host, and an empty block name stands for a
// device without a block device. The number is kept as text so that tests can replace it with
// something unreadable.
SysfsUsbDevice device(const std::string& ports, int devnum, int host, const std::string& block) {
  SysfsUsbDevice d;
  d.ports = ports;
  d.devnum = std::to_string(devnum);
  d.product = "USB HARDDRIVE";
  d.host = host;
  d.block = block;
  return d;
}

TEST_F(WalkTest, ADiskBehindAHubPortIsFoundWithTheExactTrace) {
  // Record 2 is used, not 0, so the right result can only come from matching bus 1 and device 3.
  usb_record(2, 1, 3);
  SysfsUsbDevice hub = device("1", 2, -1, "");
  hub.product = "USB2.0 Hub";
  add_sysfs_usb_device(fx, hub);
  add_sysfs_usb_device(fx, device("1.3", 3, 4, "sdb"));
  // 976762584 blocks of 1 KiB, divided twice by 1024, are 931.51 GB.
  quarn::test::write_partitions(fx, {{8, 16, 976762584, "sdb"}});
  const auto out = walk(1);
  // The hub gives only its own line and no numbers. The disk behind it is reported from its bus
  // number on, without the "find usb storage" line that a device at a root port gets.
  EXPECT_EQ(trace_messages(out.err), (std::vector<std::string>{
                                         "=====> LIB_Scan_Sys_USB_Storage_Info",
                                         "** find hub **",
                                         "bus_num=1",
                                         "devnum=3",
                                         "usb_speed=480",
                                         "usb_version= 2.00",
                                         "host4 Map device sdb",
                                         "size=976762584",
                                         "USB Disk Size = \"931.51 GB\"",
                                     }));
  EXPECT_EQ(out.out, "");
  const DeviceRecord& r = stor_info[2];
  EXPECT_STREQ(r.map_dev, "sdb");
  EXPECT_EQ(r.total_size, 976762584u);
  EXPECT_STREQ(r.str_size, "931.51 GB");
  EXPECT_STREQ(r.usb_speed, "480");
  EXPECT_STREQ(r.usb_version, " 2.00");  // the kernel's leading blank stays
}

// What one device at root port 1 of bus 1 leaves in the table.
struct RootCase {
  const char* name;
  // Runs after the record and the partition list are in place, so a case may change either as well
  // as build its device.
  std::function<void(const Fixture&)> setup;
  const char* map_dev;  // of record 0, which is bus 1 device 5
  const char* speed;
  const char* version;
  std::vector<std::string> trace;  // after the walk's first line
};

// Every case gets its own root and a cleared table with one known record. The order is fixed:
// default record and partitions, then the setup, then the copy of the other records, then the
// walk.
void run_root_cases(const std::vector<RootCase>& cases) {
  for (const auto& c : cases) {
    Fixture root;
    reset_table();
    usb_record(0, 1, 5);
    quarn::test::write_partitions(root, {{8, 16, 2048, "sdb"}});
    c.setup(root);
    // Taken after the setup, so that only changes made by the walk itself show up in the
    // comparison below.
    DeviceRecord others[MAX_USB_DEVICES - 1];
    std::memcpy(others, stor_info + 1, sizeof others);
    dbg_flag = 1;
    const auto out = capture([] { LIB_Scan_Sys_USB_Storage_Info(1); });
    dbg_flag = 0;
    auto trace = trace_messages(out.err);
    // Stops here on an empty trace, as front() and erase() need at least one element.
    ASSERT_FALSE(trace.empty()) << c.name;
    EXPECT_EQ(trace.front(), "=====> LIB_Scan_Sys_USB_Storage_Info") << c.name;
    // The first line is the same in every case and has just been checked, so the cases list only
    // what follows it.
    trace.erase(trace.begin());
    EXPECT_EQ(trace, c.trace) << c.name;
    EXPECT_STREQ(stor_info[0].map_dev, c.map_dev) << c.name;
    EXPECT_STREQ(stor_info[0].usb_speed, c.speed) << c.name;
    EXPECT_STREQ(stor_info[0].usb_version, c.version) << c.name;
    EXPECT_EQ(std::memcmp(others, stor_info + 1, sizeof others), 0) << c.name << ": another record changed";
    EXPECT_EQ(out.out, "") << c.name;
  }
}

TEST_F(WalkTest, RootPortDevices) {
  // The usual trace of a disk at root port 1; the size is 2048 blocks of 1 KiB, which is 2.00 MB.
  const std::vector<std::string> found = {"** find usb storage 1 **", "bus_num=1", "devnum=5", "usb_speed=480",
                                          "usb_version= 2.00", "host4 Map device sdb", "size=2048",
                                          "USB Disk Size = \"2.00 MB\""};
  run_root_cases({
      {"no bus root", [](const Fixture&) {}, "", "old", "old", {}},
      {"a storage device", [](const Fixture& f) { add_sysfs_usb_device(f, device("1", 5, 4, "sdb")); }, "sdb",
       "480", " 2.00", found},
      {"no product text, but a product id",
       [](const Fixture& f) {
         auto d = device("1", 5, 4, "sdb");
         // The product id file is still there, and that is enough to treat the port as occupied;
         // the missing name only adds a trace line in front.
         d.product.reset();
         add_sysfs_usb_device(f, d);
       },
       "sdb", "480", " 2.00",
       [&] {
         // Works on a copy, as the case before and this one share the same base trace.
         auto t = found;
         t.insert(t.begin(), "No Product Name");
         return t;
       }()},
      {"a record that already has its block device",
       [](const Fixture& f) {
         // Once a record has its block device the walk leaves it alone: the trace ends at the
         // device number, and speed and version keep their marker text.
         std::strcpy(stor_info[0].map_dev, "sdq");
         add_sysfs_usb_device(f, device("1", 5, 4, "sdb"));
       },
       "sdq", "old", "old", {"** find usb storage 1 **", "bus_num=1", "devnum=5"}},
      {"a device without a record",
       [](const Fixture& f) { add_sysfs_usb_device(f, device("1", 9, 4, "sdb")); }, "", "old", "old",
       {"** find usb storage 1 **", "bus_num=1", "devnum=9"}},
      {"any spelling of hub: its own block directory is never looked for",
       [](const Fixture& f) {
         auto d = device("1", 5, 4, "sdb");
         // The word is looked for anywhere in the name and in any case, so this reader passes for
         // a hub. Its disk sdb is therefore not found, and the record stays as it was.
         d.product = "HuB-Reader";
         add_sysfs_usb_device(f, d);
       },
       "", "old", "old", {"** find hub **"}},
      {"the lowest host with a block directory wins; host 1 is never tried",
       [](const Fixture& f) {
         const std::string iface = quarn::test::sysfs_usb_dir(1, "1") + "/1-1:1.0";
         // The device itself comes with host 9 and disk sdz, so a walk that took the host created
         // first would show sdz.
         add_sysfs_usb_device(f, device("1", 5, 9, "sdz"));
         // Host 1 has a complete block directory and the lowest number, so only the rule that it
         // is never tried keeps sda out.
         f.mkdir(iface + "/host1/target1:0:0/1:0:0:0/block/sda");
         f.mkdir(iface + "/host5/target5:0:0/5:0:0:0/block/sdb");
         // Many higher hosts, so that the listing's order is unlikely to put host5 first.
         for (int h = 6; h < 40; ++h) {
           const std::string n = std::to_string(h);
           f.mkdir(iface + "/host" + n + "/target" + n + ":0:0/" + n + ":0:0:0/block/sdx");
         }
         // The name has a leading zero and so is not a host entry; reading it as 5 would bring in
         // sdy.
         f.mkdir(iface + "/host05/target05:0:0/05:0:0:0/block/sdy");
         // Host 3 is lower than host 5, but it has no unit 0, so the search has to go on past it.
         f.mkdir(iface + "/host3/target3:0:0/3:0:0:1/block/sdx");  // unit 1 only
       },
       "sdb", "480", " 2.00",
       {"** find usb storage 1 **", "bus_num=1", "devnum=5", "usb_speed=480", "usb_version= 2.00",
        "host5 Map device sdb", "size=2048", "USB Disk Size = \"2.00 MB\""}},
      {"a block directory only under host 1",
       [](const Fixture& f) { add_sysfs_usb_device(f, device("1", 5, 1, "sda")); }, "", "480", " 2.00",
       {"** find usb storage 1 **", "bus_num=1", "devnum=5", "usb_speed=480", "usb_version= 2.00"}},
      {"an empty block directory",
       [](const Fixture& f) {
         add_sysfs_usb_device(f, device("1", 5, 4, ""));
         // The directory exists but names no disk. The host is still reported, with an empty name,
         // and no size is looked up.
         f.mkdir(quarn::test::sysfs_usb_dir(1, "1") + "/1-1:1.0/host4/target4:0:0/4:0:0:0/block");
       },
       "", "480", " 2.00",
       {"** find usb storage 1 **", "bus_num=1", "devnum=5", "usb_speed=480", "usb_version= 2.00",
        "host4 Map device "}},
  });
}

TEST_F(WalkTest, UnreadableNumbersPassTheDeviceOverAndEmptyTextsReadUnknow) {
  // An all-zero record is what Get_USB_Index(0, 0) would find.
  const auto numbers = [](std::optional<std::string> busnum, std::optional<std::string> devnum) {
    // The texts are captured by copy, because the returned function runs long after this call has
    // ended.
    return [=](const Fixture& f) {
      auto d = device("1", 5, 4, "sdb");
      d.busnum = busnum;
      d.devnum = devnum;
      add_sysfs_usb_device(f, d);
      // An explicit removal makes sure the file is absent, whatever the helper writes for an unset
      // bus number.
      if (!busnum) f.remove(quarn::test::sysfs_usb_dir(1, "1") + "/busnum");
    };
  };
  // The trace shows how far the walk came: without a bus number it stops before that line, and
  // with an unusable device number it stops right after it. In both cases record 0 keeps its
  // marker texts.
  const std::vector<std::string> passed = {"** find usb storage 1 **"};
  const std::vector<std::string> bus_only = {"** find usb storage 1 **", "bus_num=1"};
  run_root_cases({
      {"no busnum file", numbers(std::nullopt, "5"), "", "old", "old", passed},
      {"an empty devnum file", numbers("1", ""), "", "old", "old", bus_only},
      {"a devnum that is no number", numbers("1", "x5"), "", "old", "old", bus_only},
      {"device number 0", numbers("1", "0"), "", "old", "old", bus_only},
      {"no devnum file", numbers("1", std::nullopt), "", "old", "old", bus_only},
      {"empty speed and version",
       [](const Fixture& f) {
         auto d = device("1", 5, 4, "sdb");
         d.speed = "";
         // A version of blanks alone counts as empty, although the leading blank of a real version
         // is kept.
         d.version = "  ";
         add_sysfs_usb_device(f, d);
       },
       "sdb", "unknow", "unknow",
       {"** find usb storage 1 **", "bus_num=1", "devnum=5", "usb_speed=unknow", "usb_version=unknow",
        "host4 Map device sdb", "size=2048", "USB Disk Size = \"2.00 MB\""}},
      {"no speed or version file: unknow without a trace line",
       [](const Fixture& f) {
         auto d = device("1", 5, 4, "sdb");
         // A missing file ends in the same text in the record as an empty one; the two differ only
         // in the trace.
         d.speed.reset();
         d.version.reset();
         add_sysfs_usb_device(f, d);
       },
       "sdb", "unknow", "unknow",
       {"** find usb storage 1 **", "bus_num=1", "devnum=5", "host4 Map device sdb", "size=2048",
        "USB Disk Size = \"2.00 MB\""}},
      // A device name is not: cut, it would be another device's, whose size
      // the record would take and which the tools would probe for this disk.
      {"long texts are cut at their fields, a device name is skipped",
       [](const Fixture& f) {
         auto d = device("1", 5, 4, "sdbcdefghij");
         // Twenty digits are cut to the 15 characters that the field can hold; the version below
         // is cut at 15 as well, which leaves a blank at its end.
         d.speed = "12345678901234567890";
         d.version = " 2.00 and more text";
         add_sysfs_usb_device(f, d);
         // The partition list names a disk that equals the first seven characters of the long
         // name. If the name were cut to that length, the record would take this disk's size.
         quarn::test::write_partitions(f, {{8, 16, 2048, "sdbcdef"}});
       },
       "", "123456789012345", " 2.00 and more ",
       {"** find usb storage 1 **", "bus_num=1", "devnum=5", "usb_speed=123456789012345",
        "usb_version= 2.00 and more ", "host4 device name sdbcdefghij does not fit"}},
  });
}

TEST_F(WalkTest, HubPortsAndRootPortsAllAreVisited) {
  usb_record(0, 2, 3);   // behind the hub, port 16
  usb_record(1, 2, 4);   // root port 13
  usb_record(2, 2, 6);   // behind a hub behind the hub: never entered
  SysfsUsbDevice hub = device("1", 2, -1, "");
  hub.bus = 2;
  // The hub is recognised in capitals and in the middle of a longer name.
  hub.product = "4-Port USB 3.0 HUB";
  SysfsUsbDevice inner = device("1.2", 5, -1, "");
  inner.bus = 2;
  inner.product = "Hub";
  inner.id_product.reset();  // devices behind a hub are not asked for product files
  // The disk is complete and has a record waiting, so only the rule that inner hubs are not
  // entered keeps record 2 empty.
  SysfsUsbDevice deep = device("1.2.1", 6, 7, "sdh");
  deep.bus = 2;
  SysfsUsbDevice at16 = device("1.16", 3, 5, "sdc");
  at16.bus = 2;
  at16.product.reset();
  at16.id_product.reset();
  // A two-digit port at the root, to show that the walk goes on past the hub at port 1 and past
  // port 9.
  SysfsUsbDevice at13 = device("13", 4, 6, "sdd");
  at13.bus = 2;
  for (const auto& d : {hub, inner, deep, at16, at13}) add_sysfs_usb_device(fx, d);
  // With no partitions listed the disks are still mapped, but their sizes cannot be found.
  quarn::test::write_partitions(fx, {});
  const auto out = walk(2);
  EXPECT_EQ(out.out, "");  // no wait behind a hub
  EXPECT_STREQ(stor_info[0].map_dev, "sdc");
  EXPECT_STREQ(stor_info[1].map_dev, "sdd");
  EXPECT_STREQ(stor_info[2].map_dev, "");
  for (int i : {0, 1}) {  // not in the partition list
    EXPECT_EQ(stor_info[i].total_size, 0u);
    EXPECT_STREQ(stor_info[i].str_size, "");
  }
  // Bus 1 has nothing of these.
  const auto other = walk(1);
  // The records of bus 2 are still in the table, yet a walk of bus 1 finds no device and leaves
  // nothing but its opening line.
  EXPECT_EQ(trace_messages(other.err), std::vector<std::string>{"=====> LIB_Scan_Sys_USB_Storage_Info"});
}

}  // namespace
