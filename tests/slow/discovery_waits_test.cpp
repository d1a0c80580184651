// The device tree walk's waits for devices the kernel has not finished
// setting up: real one-second pauses.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "quarn.h"
#include "support/appliance.h"
#include "support/fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using quarn::test::Fixture;
using quarn::test::reset_table;
using quarn::test::SysfsUsbDevice;

// Standard output of fn, line by line, with the time each line arrived.
struct TimedLine {
  std::string text;
  Clock::time_point at;
};

std::vector<TimedLine> timed_stdout(const std::function<void()>& fn) {
  std::fflush(stdout);
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(fds[1], STDOUT_FILENO);
  ::close(fds[1]);
  std::vector<TimedLine> lines;
  std::thread reader([&] {
    std::string pending;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
      for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] != '\n') {
          pending += buf[i];
          continue;
        }
        lines.push_back({pending, Clock::now()});
        pending.clear();
      }
    }
  });
  fn();
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  reader.join();
  ::close(fds[0]);
  return lines;
}

SysfsUsbDevice disk_at(const std::string& ports, int devnum, int host, const std::string& block) {
  SysfsUsbDevice d;
  d.ports = ports;
  d.devnum = std::to_string(devnum);
  d.product = "USB HARDDRIVE";
  d.host = host;
  d.block = block;
  return d;
}

TEST(WalkWaits, TenWaitsASecondApartThenTheCallReturns) {
  Fixture fx;
  reset_table();
  stor_info[0].bus_num = 1;
  stor_info[0].dev_num = 2;
  stor_info[1].bus_num = 1;
  stor_info[1].dev_num = 4;
  quarn::test::write_partitions(fx, {{8, 16, 2048, "sdb"}, {8, 32, 2048, "sdc"}});
  quarn::test::add_sysfs_usb_device(fx, disk_at("1", 2, 4, "sdb"));
  // Root port 2: a device directory with neither a product nor a product id.
  fx.mkdir(quarn::test::sysfs_usb_dir(1, "2"));
  quarn::test::add_sysfs_usb_device(fx, disk_at("3", 4, 5, "sdc"));

  const auto start = Clock::now();
  const auto lines = timed_stdout([] { LIB_Scan_Sys_USB_Storage_Info(1); });
  const auto elapsed = Clock::now() - start;

  ASSERT_EQ(lines.size(), 10u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].text, "wait usb ready") << i;
    // Each line shows when it is printed, not when the call ends.
    if (i > 0) {
      EXPECT_GE(lines[i].at - lines[i - 1].at, std::chrono::milliseconds(800)) << i;
    }
  }
  EXPECT_GE(elapsed, std::chrono::milliseconds(9800));  // the tenth wait is slept, then the call ends
  EXPECT_STREQ(stor_info[0].map_dev, "sdb");  // before the device: found in the first pass
  EXPECT_STREQ(stor_info[1].map_dev, "");     // behind it: never reached
  reset_table();
}

TEST(WalkWaits, ADeviceThatBecomesReadyIsHandledInTheNextPass) {
  Fixture fx;
  reset_table();
  stor_info[0].bus_num = 1;
  stor_info[0].dev_num = 2;
  stor_info[1].bus_num = 1;
  stor_info[1].dev_num = 3;
  quarn::test::write_partitions(fx, {{8, 16, 2048, "sdb"}, {8, 32, 4096, "sdc"}});
  quarn::test::add_sysfs_usb_device(fx, disk_at("1", 2, 4, "sdb"));
  SysfsUsbDevice late = disk_at("2", 3, 5, "sdc");
  late.product.reset();
  late.id_product.reset();
  quarn::test::add_sysfs_usb_device(fx, late);

  std::thread kernel([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    fx.write(quarn::test::sysfs_usb_dir(1, "2") + "/idProduct", "0748\n");
  });
  dbg_flag = 1;
  std::vector<TimedLine> lines;
  const auto out = quarn::test::capture([&] { lines = timed_stdout([] { LIB_Scan_Sys_USB_Storage_Info(1); }); });
  dbg_flag = 0;
  kernel.join();

  EXPECT_GE(lines.size(), 1u);
  EXPECT_LT(lines.size(), 10u);
  EXPECT_STREQ(stor_info[0].map_dev, "sdb");
  EXPECT_STREQ(stor_info[1].map_dev, "sdc");
  EXPECT_EQ(stor_info[1].total_size, 4096u);
  // Every pass walks port 1 again, but its record is complete after the first.
  std::size_t maps = 0;
  for (std::size_t at = out.err.find("host4 Map device sdb"); at != std::string::npos;
       at = out.err.find("host4 Map device sdb", at + 1))
    ++maps;
  EXPECT_EQ(maps, 1u);
  reset_table();
}

}  // namespace
