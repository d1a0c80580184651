// A whole pass as a firmware caller makes it, on one appliance: discovery,
// partitions, lock states, the sleep probe and the report, ending in the exact
// document the web interface reads.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/stats.h"
#include "quarn.h"
#include "support/appliance.h"
#include "support/fixture.h"
#include "support/read_fault.h"
#include "support/volumes.h"
#include "xml_check.h"

namespace {

namespace qt = quarn::test;
using qt::Fixture;

void set_mtime(const Fixture& fx, const std::string& dir, long seconds) {
  fx.mkdir(dir);
  const auto when = std::filesystem::file_time_type::clock::from_sys(
      std::chrono::sys_seconds(std::chrono::seconds(seconds)));
  std::filesystem::last_write_time(fx.host_path(dir), when);
}

class FullPassTest : public testing::Test {
 protected:
  void SetUp() override {
    qt::reset_table();
    // A revision of the form 10.12 on the house drive, for the report's swap.
    qt::ThreeDisks disks = qt::three_disks();
    disks.enclosure.bcd_device = 0x1012;
    qt::lay_out(fx, disks);
    qt::write_partitions(fx, {{8, 0, 250059096, "sda"},
                              {8, 1, 250057728, "sda1"},
                              {8, 16, 976762584, "sdb"},
                              {8, 17, 976760832, "sdb1"},
                              {8, 32, 1953514584, "sdc"},
                              {8, 48, 976762584, "sdd"},
                              {8, 64, 3907018584, "sde"},
                              {8, 65, 2097152, "sde1"},
                              {8, 66, 1, "sde2"},
                              {8, 69, 3904921400, "sde5"}});

    // Shares, mounts and the file systems that blkid finds on them.
    fx.write("/etc/shared_name", "Music-1 = USB2_b1\nPhotos-1 = USB1_e1\nPhotos-5 = USB1_e5\n");
    fx.write("/etc/mtab",
             "rootfs / rootfs rw 0 0\n/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /mnt/USB/USB2_b1 vfat rw 0 0\n"
             "/dev/sde1 /mnt/USB/USB1_e1 vfat rw 0 0\n/dev/sde5 /mnt/USB/USB1_e5 ext4 rw 0 0\n");
    set_mtime(fx, "/mnt/USB/USB2_b1", 1700000000);
    set_mtime(fx, "/mnt/USB/USB1_e1", 1700000100);
    set_mtime(fx, "/mnt/USB/USB1_e5", 1700000200);
    qt::make_vfat(fx, "/dev/sdb1", "MUSIC");
    qt::make_vfat(fx, "/dev/sde1", "PHOTOS");
    qt::make_ext4(fx, "/dev/sde5", "Tom & Jerry");

    // A remembered password for the disk behind the hub ("secret").
    fx.write("/etc/usb_unlocking_passwd.conf", "WX41A12345 : 1 : c2VjcmV0\n", 0600);
    fx.fake_tool("kerrow",
                 "case \"$1 $2\" in\n"
                 "  *status*sdb) echo 'status: [0]' ;;\n"
                 "  *status*sdc) echo 'status: [1]' ;;\n"
                 "  *status*sdd) echo 'status: [0]' ;;\n"
                 "  *gethint*sdc) printf 'p\\000e\\000t\\000\\000\\000' ;;\n"
                 "esac");
    fx.fake_tool("sdparm",
                 "case \"$3\" in\n"
                 "  *sdc) echo '    /dev/sdc: House     Dual Drive        1012'\n"
                 "        echo 'SCT           9000  [cha: y, def:9000, sav:9000]' ;;\n"
                 "  *) echo 'SCT not found in Power condition mode page' >&2 ;;\n"
                 "esac");
  }
  void TearDown() override { qt::reset_table(); }

  Fixture fx;
  qt::BlkidCacheInRoot blkid_cache{fx};
};

const std::string kExpectedReport =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
    "<config>\n"
    // The disk behind the hub: mounted, with its password remembered.
    "<usb>\n"
    "  <map_dev>sdb</map_dev>\n"
    "  <SN>WX41A12345</SN>\n"
    "  <device_name>ACME Portable_Drive</device_name>\n"
    "  <model>Portable_Drive</model>\n"
    "  <vendor>ACME</vendor>\n"
    "  <revision>10.12</revision>\n"
    "  <lock_state>unlocked</lock_state>\n"
    "  <password_hint></password_hint>\n"
    "  <vendor_id>3a11</vendor_id>\n"
    "  <product_id>0a21</product_id>\n"
    "  <usb_port>2</usb_port>\n"
    "  <usb_version>2.00</usb_version>\n"
    "  <usb_speed>480</usb_speed>\n"
    "  <support_pwm>0</support_pwm>\n"
    "  <is_connected>true</is_connected>\n"
    "  <web_no_display>0</web_no_display>\n"
    "  <total_size>976762584</total_size>\n"
    "  <share_base>Music</share_base>\n"
    "  <partitions>\n"
    "    <partition>\n"
    "      <share_name>Music-1</share_name>\n"
    "      <base_path>/mnt/USB/USB2_b1</base_path>\n"
    "      <mounted_date>1700000000</mounted_date>\n"
    "      <fs_type>vfat</fs_type>\n"
    "      <label>MUSIC</label>\n"
    "      <size>976760832</size>\n"
    "    </partition>\n"
    " </partitions>\n"
    "</usb>\n"
    // The enclosure's first disk: locked, so published unmounted; a house
    // drive, so probed for the sleep timer and its revision swapped.
    "<usb>\n"
    "  <map_dev>sdc</map_dev>\n"
    "  <SN>NAS1</SN>\n"
    "  <device_name>House Dual_Drive</device_name>\n"
    "  <model>Dual_Drive</model>\n"
    "  <vendor>House</vendor>\n"
    "  <revision>1.012</revision>\n"
    "  <lock_state>locked</lock_state>\n"
    "  <password_hint>pet</password_hint>\n"
    "  <vendor_id>" + qt::hex_text("%04x", quarn::kHouseVendorId) + "</vendor_id>\n"
    "  <product_id>" + qt::hex_text("%04x", quarn::kDualDiskProductId) + "</product_id>\n"
    "  <usb_port>1</usb_port>\n"
    "  <usb_version>2.00</usb_version>\n"
    "  <usb_speed>480</usb_speed>\n"
    "  <support_pwm>1</support_pwm>\n"
    "  <is_connected>true</is_connected>\n"
    "  <web_no_display>0</web_no_display>\n"
    "  <total_size>1953514584</total_size>\n"
    "  <share_base></share_base>\n"
    "  <partitions>\n"
    " </partitions>\n"
    "</usb>\n"
    // The USB 3 disk: no per-host file, so only its USB identity is known;
    // the container sde2 (size 1) is skipped, the logical sde5 is shared.
    "<usb>\n"
    "  <map_dev>sde</map_dev>\n"
    "  <SN>N/A</SN>\n"
    "  <device_name></device_name>\n"
    "  <model>N/A</model>\n"
    "  <vendor>N/A</vendor>\n"
    "  <revision>2.04</revision>\n"
    "  <lock_state>unsupported</lock_state>\n"
    "  <password_hint></password_hint>\n"
    "  <vendor_id>4b22</vendor_id>\n"
    "  <product_id>3105</product_id>\n"
    "  <usb_port>0</usb_port>\n"
    "  <usb_version> 3.10</usb_version>\n"
    "  <usb_speed>5000</usb_speed>\n"
    "  <support_pwm>0</support_pwm>\n"
    "  <is_connected>true</is_connected>\n"
    "  <web_no_display>0</web_no_display>\n"
    "  <total_size>3907018584</total_size>\n"
    "  <share_base>Photos</share_base>\n"
    "  <partitions>\n"
    "    <partition>\n"
    "      <share_name>Photos-1</share_name>\n"
    "      <base_path>/mnt/USB/USB1_e1</base_path>\n"
    "      <mounted_date>1700000100</mounted_date>\n"
    "      <fs_type>vfat</fs_type>\n"
    "      <label>PHOTOS</label>\n"
    "      <size>2097152</size>\n"
    "    </partition>\n"
    "    <partition>\n"
    "      <share_name>Photos-5</share_name>\n"
    "      <base_path>/mnt/USB/USB1_e5</base_path>\n"
    "      <mounted_date>1700000200</mounted_date>\n"
    "      <fs_type>ext4</fs_type>\n"
    "      <label>Tom &amp; Jerry</label>\n"
    "      <size>3904921400</size>\n"
    "    </partition>\n"
    " </partitions>\n"
    "</usb>\n"
    // The enclosure's second disk (sdd) is neither mounted nor locked: not published.
    "</config>\n";

TEST_F(FullPassTest, EndsInTheExactDocument) {
  EXPECT_EQ(LIB_USB_Storage_Info_Scan(), 0);
  LIB_Scan_USB_Partition_Info();
  LIB_Scan_USB_Unlocking_Info();
  LIB_Scan_USB_Support_PWM();
  EXPECT_EQ(LIB_Save_USB_Information(), 0);

  const std::string report = fx.read("/var/www/xml/usb_info.xml");
  EXPECT_EQ(report, kExpectedReport);
  EXPECT_EQ(qt::xml_errors(fx.host_path("/var/www/xml/usb_info.xml")), "");

  // The record of the unpublished second disk, and what never reaches the report.
  EXPECT_STREQ(stor_info[3].map_dev, "sdd");
  EXPECT_STREQ(stor_info[3].lock_state, "security_off");
  EXPECT_STREQ(stor_info[3].fw_ver, "10.12");
  EXPECT_STREQ(stor_info[0].passwd, "secret");
  EXPECT_EQ(report.find("secret"), std::string::npos);
  EXPECT_EQ(report.find("c2VjcmV0"), std::string::npos);

  // The fake tools the facts need were started, in the order of the pass,
  // with device paths under the root (blkid is the machine's own and not logged).
  const std::string dev = fx.root() + "/dev/";
  EXPECT_EQ(fx.all_calls(), (std::vector<std::string>{
                                "kerrow status " + dev + "sdb", "kerrow gethint " + dev + "sdb",
                                "kerrow status " + dev + "sdc", "kerrow gethint " + dev + "sdc",
                                "kerrow status " + dev + "sde", "kerrow status " + dev + "sdd",
                                "kerrow gethint " + dev + "sdd", "sdparm -g SCT " + dev + "sdc",
                                "sdparm -g SCT " + dev + "sdd"}));
}

// A root that is not absolute names nothing: no file under it is read, no
// tool is given a path under it (which "-c" would turn into an option), and
// the trace says so once. A root written with a trailing '/' is a root.
std::vector<std::string>* g_opened = nullptr;
void note_open(std::string_view path) { g_opened->emplace_back(path); }

// Each exported call of the pass reads each shared file at most once;
// nothing is kept from one call to the next.
TEST_F(FullPassTest, EachCallReadsEachFileOnceAndKeepsNothing) {
  std::vector<std::string> opened;
  g_opened = &opened;
  quarn::platform::stats().opened = note_open;
  const auto count = [&](const std::string& file) { return std::count(opened.begin(), opened.end(), file); };
  const struct {
    const char* name;
    void (*call)();
  } calls[] = {
      {"discovery", [] { LIB_USB_Storage_Info_Scan(); }},
      {"partitions", [] { LIB_Scan_USB_Partition_Info(); }},
      {"lock states", [] { LIB_Scan_USB_Unlocking_Info(); }},
      {"sleep probe", [] { LIB_Scan_USB_Support_PWM(); }},
      {"report", [] { LIB_Save_USB_Information(); }},
  };
  const auto tools_before = fx.all_calls().size();
  for (const auto& c : calls) {
    opened.clear();
    c.call();
    for (const char* file : {"/proc/partitions", "/etc/shared_name", "/etc/usb_unlocking_passwd.conf", "/etc/mtab"})
      EXPECT_LE(count(file), 1) << c.name << " read " << file;
  }
  quarn::platform::stats().opened = nullptr;
  EXPECT_GT(fx.all_calls().size(), tools_before + 3);
  EXPECT_STREQ(stor_info[0].passwd, "secret");
  EXPECT_EQ(stor_info[2].total_size, 3907018584ull);

  // What a call read is not kept: the next call sees each file as it is now.
  qt::write_partitions(fx, {{8, 16, 976762584, "sdb"}, {8, 64, 1000, "sde"}});
  fx.write("/etc/usb_unlocking_passwd.conf", "WX41A12345 : 1 : b3RoZXI=\n", 0600);
  qt::reset_table();
  LIB_USB_Storage_Info_Scan();
  LIB_Scan_USB_Unlocking_Info();
  EXPECT_EQ(stor_info[2].total_size, 1000u);
  EXPECT_STREQ(stor_info[0].passwd, "other");
}

TEST_F(FullPassTest, ARootThatIsNotAbsoluteIsRefused) {
  fx.fake_tool("blkid", "");  // the machine's own would take "-c..." as its cache file
  const std::filesystem::path base = std::filesystem::path(fx.root()).parent_path();
  std::filesystem::create_directory_symlink("root", base / "-c");
  const auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(base);
  struct Case {
    std::string root;
    bool refused;
  } const cases[] = {{"-c", true}, {"root", true}, {fx.root() + "/", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root);
    qt::reset_table();
    fx.remove("/var/www/xml/usb_info.xml");
    const std::size_t calls_before = fx.all_calls().size();
    ::setenv("QUARN_SYSROOT", c.root.c_str(), 1);
    dbg_flag = 1;
    const auto out = qt::capture([] {
      LIB_USB_Storage_Info_Scan();
      LIB_Scan_USB_Partition_Info();
      LIB_Scan_USB_Unlocking_Info();
      LIB_Scan_USB_Support_PWM();
      LIB_Save_USB_Information();
    });
    dbg_flag = 0;
    ::setenv("QUARN_SYSROOT", fx.root().c_str(), 1);
    std::size_t root_lines = 0;
    for (auto at = out.err.find("QUARN_SYSROOT="); at != std::string::npos; at = out.err.find("QUARN_SYSROOT=", at + 1))
      ++root_lines;
    EXPECT_EQ(root_lines, c.refused ? 1u : 0u) << out.err;
    const bool found = std::any_of(std::begin(stor_info), std::end(stor_info),
                                   [](const DeviceRecord& r) { return r.map_dev[0] != '\0'; });
    EXPECT_EQ(found, !c.refused);
    EXPECT_EQ(fx.exists("/var/www/xml/usb_info.xml"), !c.refused);
    const auto calls = fx.all_calls();
    EXPECT_EQ(calls.size() == calls_before, c.refused);
  }
  std::filesystem::current_path(old_cwd);
  // Every path the library handed a tool is absolute; only its own options
  // begin with '-'.
  for (const auto& tool : {"blkid", "kerrow", "sdparm"}) {
    for (const auto& call : fx.calls(tool)) {
      ASSERT_FALSE(call.empty()) << tool;
      EXPECT_TRUE(call.back().starts_with(fx.root() + "//dev/")) << tool << " " << call.back();
    }
  }
  EXPECT_FALSE(fx.calls("kerrow").empty());
}

TEST_F(FullPassTest, APassWithNothingToPublishRemovesTheDocument) {
  EXPECT_EQ(LIB_USB_Storage_Info_Scan(), 0);
  LIB_Scan_USB_Partition_Info();
  LIB_Scan_USB_Unlocking_Info();
  ASSERT_EQ(LIB_Save_USB_Information(), 0);
  ASSERT_TRUE(fx.exists("/var/www/xml/usb_info.xml"));

  // The same appliance after the shares were unmounted and the drive unlocked.
  qt::reset_table();
  fx.write("/etc/mtab", "rootfs / rootfs rw 0 0\n/dev/sda1 / ext4 rw 0 0\n");
  fx.fake_tool_printing("kerrow", "[0]\n");
  EXPECT_EQ(LIB_USB_Storage_Info_Scan(), 0);
  LIB_Scan_USB_Unlocking_Info();
  EXPECT_EQ(LIB_Save_USB_Information(), 0);
  EXPECT_FALSE(fx.exists("/var/www/xml/usb_info.xml"));
}

// ---- files that never end, block, or fail part way ----------------------

enum class Kind { fifo, zero_link, urandom_link, read_error };

const char* name_of(Kind k) {
  switch (k) {
    case Kind::fifo: return "FIFO";
    case Kind::zero_link: return "link to /dev/zero";
    case Kind::urandom_link: return "link to /dev/urandom";
    case Kind::read_error: return "read error half way";
  }
  return "";
}

// The whole pass in a child, armed with a read fault half way through
// fault_path when it is not empty. False when it did not end within the bound: it is then
// killed, so a hang fails the case instead of stopping the suite.
bool pass_ends(const Fixture& fx, const std::string& fault_path) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child == 0) {
    qt::reset_table();
    std::unique_ptr<qt::ReadFault> fault;
    if (!fault_path.empty())
      fault = std::make_unique<qt::ReadFault>(fx.host_path(fault_path), fx.read(fault_path).size() / 2);
    LIB_USB_Storage_Info_Scan();
    LIB_Scan_USB_Partition_Info();
    LIB_Scan_USB_Unlocking_Info();
    LIB_Scan_USB_Support_PWM();
    LIB_Save_USB_Information();
    ::_exit(fault && fault->failures() == 0 ? 2 : 0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return false;
    }
    ::usleep(10000);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return true;
}

std::string report_of(const Fixture& fx) {
  const char* const report = "/var/www/xml/usb_info.xml";
  return fx.exists(report) ? fx.read(report) : "(no report)";
}

// Each kernel or peer file the pass reads, replaced by one that never ends,
// blocks its reader or fails part way: the pass ends, and with what it would
// have without that file.
TEST_F(FullPassTest, FilesThatNeverEndBlockOrFailAreTakenAsUnreadable) {
  const std::string paths[] = {"/proc/partitions", "/proc/bus/usb/devices", "/proc/scsi/usb-storage/4",
                               "/etc/mtab", "/etc/shared_name"};
  const Kind kinds[] = {Kind::fifo, Kind::zero_link, Kind::urandom_link, Kind::read_error};
  for (const std::string& path : paths) {
    const std::string original = fx.read(path);
    fx.remove(path);
    fx.remove("/var/www/xml/usb_info.xml");
    ASSERT_TRUE(pass_ends(fx, ""));
    const std::string without = report_of(fx);
    for (const Kind kind : kinds) {
      SCOPED_TRACE(path + ": " + name_of(kind));
      fx.remove(path);
      switch (kind) {
        case Kind::fifo: ASSERT_EQ(::mkfifo(fx.host_path(path).c_str(), 0644), 0); break;
        case Kind::zero_link: fx.symlink("/dev/zero", path); break;
        case Kind::urandom_link: fx.symlink("/dev/urandom", path); break;
        case Kind::read_error: fx.write(path, original); break;
      }
      fx.remove("/var/www/xml/usb_info.xml");
      EXPECT_TRUE(pass_ends(fx, kind == Kind::read_error ? path : "")) << "the pass did not end";
      EXPECT_EQ(report_of(fx), without);
    }
    fx.remove(path);
    fx.write(path, original);
  }
}

}  // namespace
