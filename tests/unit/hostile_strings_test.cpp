// Every text the library reads from outside made hostile at once: block
// device names, vendor, product and serial strings, volume labels and
// file-system types, share names and password hints full of shell
// metacharacters, newlines, markup, control bytes, broken UTF-8, and texts
// longer than their fields. A full pass runs only the tools it means to run,
// with each text as one argument, changes no file but its own two, and
// publishes a well-formed report.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "quarn.h"
#include "support/appliance.h"
#include "support/fixture.h"
#include "build/maker_ids.h"
#include "xml_check.h"

namespace {

namespace fs = std::filesystem;
namespace qt = quarn::test;
using qt::Fixture;

constexpr char kReport[] = "/var/www/xml/usb_info.xml";
constexpr char kHint[] = "/tmp/passwd_hint";

// Shell, markup and control texts; no text here may reach a shell.
const std::string kShellBits = "; rm -rf / $(reboot) `halt` | tee x & wait && exit || :";
const std::string kMarkup = "<b>&amp;</b> ]]> \"'";
const std::string kControl = std::string("\x01\x1b[31m\x7f\t", 8);
const std::string kBadUtf8 = "\xc3\x28 \xff\xfe \xed\xa0\x80 \xef\xbf\xbe";

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// printf(1) format that writes these exact bytes (NULs included).
std::string printf_bytes(const std::string& bytes) {
  std::string f;
  char buf[8];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "\\%03o", c);
    f += buf;
  }
  return "printf '" + f + "'";
}

std::string hex_of(const std::string& s) {
  std::string h;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    h += buf;
  }
  return h;
}

// The appliance's files: path -> kind, mode and content, links not followed.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none);
       it != fs::recursive_directory_iterator(); ++it) {
    const std::string path = it->path().string().substr(root.size());
    struct stat st {};
    ::lstat(it->path().c_str(), &st);
    // A directory's own time changes with the files added to it; its entries
    // are compared one by one instead.
    std::string facts = std::to_string(st.st_mode) + ":";
    if (!S_ISDIR(st.st_mode))
      facts += std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":";
    if (S_ISREG(st.st_mode)) facts += qt::read_host_file(it->path().string());
    if (S_ISLNK(st.st_mode)) facts += fs::read_symlink(it->path()).string();
    files[path] = facts;
  }
  return files;
}

struct HostileDisk {
  std::string dev;  // kernel name, at most 7 characters, no blank, no '/'
  int host;
  std::string ports;
  int dev_num;
};

class HostileStrings : public testing::Test {
 protected:
  void SetUp() override {
    qt::reset_table();
    const HostileDisk disks[] = {{"$(id)", 4, "1", 2}, {"`ls`&", 5, "2", 3}, {"a|b;c", 6, "3", 4}};
    std::vector<qt::UsbListDevice> list = {qt::usb_root_hub(1, 4)};
    std::vector<qt::PartitionRow> rows;
    std::string shares;
    std::string mtab;
    int n = 0;
    for (const auto& d : disks) {
      qt::UsbDisk disk;
      disk.ports = d.ports;
      disk.dev = d.dev_num;
      disk.host = d.host;
      disk.luns = {d.dev};
      // The sleep probe asks the maker's own disks and disks past its size floor.
      if (n == 0) disk.vendor = quarn::kHouseVendorId;
      // Vendor and product texts past their fields, serials that decode from
      // hexadecimal into shell text (and one that does not).
      disk.manufacturer = "Maker" + std::to_string(n) + kShellBits + kMarkup + kControl + kBadUtf8 + std::string(200, 'V');
      disk.product = "Prod" + std::to_string(n) + "\n" + kShellBits + std::string(150, 'P');
      disk.serial = n == 1 ? "SN" + kShellBits + kMarkup : hex_of("$(reboot)`halt`|&;" + std::to_string(n) + std::string(44, 'S'));
      qt::attach(fx, disk);
      list.push_back(qt::list_entry(disk));
      rows.push_back({8, 16 * n, n == 2 ? 500000000000ull : 976762584ull, d.dev});
      rows.push_back({8, 16 * n + 1, 976760832, d.dev + "1"});
      // Share names as the share manager might write them: one word each.
      const std::string mount = "USB" + std::to_string(n + 1) + "_" + (d.dev + "1").substr(2);
      shares += "Sh$(x);`y`|&<a>&amp;" + std::string(1, static_cast<char>(0xff)) + std::to_string(n) + "-1 = " + mount + "\n";
      mtab += "/dev/" + d.dev + "1 /mnt/USB/" + mount + " vfat rw 0 0\n";
      ++n;
    }
    // A partition name that climbs out of /dev, shared like the others: no
    // tool may be pointed at the file it names.
    const std::string climber = std::string(disks[0].dev) + "2/../../etc/mtab";
    rows.push_back({8, 2, 1000, climber});
    shares += "Climb-2 = USB1_" + climber.substr(2) + "\n";
    for (int h = 0; h < 4; ++h) qt::add_scsi_host(fx, h);
    qt::write_usb_list(fx, list);
    qt::write_partitions(fx, rows);
    fx.write("/etc/shared_name", shares);
    fx.write("/etc/mtab", mtab);

    // The tools the pass runs. blkid answers for each device it is given, a
    // label longer than its field first.
    label_ = "$(reboot);`halt`&&x'" + kControl + kBadUtf8 + " ]]" + std::string(100, 'L');
    const std::string label_pair = "LABEL=\"" + label_ + "\"";
    const std::string type_pairs = "SEC_TYPE=\"$(a)\" " + label_pair + " TYPE=\"vfat;$(reboot)`x`|&<x>\"";
    fx.fake_tool("blkid", "pairs=" + shell_quote(type_pairs) + "; if [ \"$1\" = -s ]; then pairs=" +
                              shell_quote(label_pair) + "; shift 2; fi; if [ \"$1\" = -c ]; then shift 2; fi; " +
                              "for d; do printf '%s: %s\\n' \"$d\" \"$pairs\"; done");
    // A locked disk's hint: units with control bytes, markup, broken UTF-8
    // and shell text, and more of them than a hint holds.
    std::string hint;
    for (unsigned char c : "\x01;$(reboot)`halt`|&<x>\xc3\xff\n" + std::string(150, 'H')) {
      if (c == 0) break;
      hint += static_cast<char>(c);
      hint += '\0';
    }
    fx.fake_tool("kerrow", "if [ \"$1\" = status ]; then printf '%s\\n' " +
                               shell_quote("Security status [1] $(reboot) `halt`") + "; else " + printf_bytes(hint) +
                               "; fi");
    fx.fake_tool("sdparm", "printf '%s\\n' " + shell_quote("    /dev/x: $(id) `ls`") + " 'SCT  9000  [cha: y]'");
    // Everything a shell would reach for: each records its start and fails.
    for (const char* tool : {"sh", "bash", "dash", "touch", "kill", "grep", "cat", "ls", "ps", "rm", "reboot",
                             "halt", "id", "tee"})
      fx.fake_tool(tool, "exit 1");
  }
  void TearDown() override { qt::reset_table(); }

  Fixture fx;
  std::string label_;
};

TEST_F(HostileStrings, FullPassRunsOnlyItsToolsChangesOnlyItsFilesAndReportsWellFormed) {
  const auto before = snapshot(fx.root());
  LIB_USB_Storage_Info_Scan();
  LIB_Scan_USB_Partition_Info();
  LIB_Scan_USB_Unlocking_Info();
  LIB_Scan_USB_Support_PWM();
  ASSERT_EQ(LIB_Save_USB_Information(), 0);
  const auto after = snapshot(fx.root());

  // The disks were found under their hostile names.
  const std::string names[] = {"$(id)", "`ls`&", "a|b;c"};
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(stor_info[i].map_dev, names[i].c_str());

  // Only the three tools ran, each text one whole argument naming a device.
  const std::string dev_dir = fx.root() + "/dev/";
  int starts = 0;
  for (const std::string& call : fx.all_calls()) {
    const std::string tool = call.substr(0, call.find(' '));
    EXPECT_TRUE(tool == "blkid" || tool == "kerrow" || tool == "sdparm") << call;
    ++starts;
  }
  const auto is_device = [&](const std::string& arg, bool partition) {
    for (const auto& n : names)
      if (arg == dev_dir + n + (partition ? "1" : "")) return true;
    return false;
  };
  // One blkid for every partition but the one whose name climbs out of /dev.
  const auto blkid = fx.calls("blkid");
  ASSERT_EQ(blkid.size(), 1u);
  ASSERT_EQ(blkid[0].size(), 5u);
  EXPECT_EQ(blkid[0][0], "-c");
  EXPECT_EQ(blkid[0][1], "/dev/null");
  for (std::size_t i = 2; i < blkid[0].size(); ++i) EXPECT_TRUE(is_device(blkid[0][i], true)) << blkid[0][i];
  for (const auto& argv : fx.calls("kerrow")) {
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_TRUE(argv[0] == "status" || argv[0] == "gethint");
    EXPECT_TRUE(is_device(argv[1], false)) << argv[1];
  }
  for (const auto& argv : fx.calls("sdparm")) {
    ASSERT_EQ(argv.size(), 3u);
    EXPECT_TRUE(is_device(argv[2], false)) << argv[2];
  }
  // Status and hint per disk, a sleep probe for the maker's disk and the
  // large one.
  EXPECT_EQ(fx.calls("kerrow").size(), 6u);
  EXPECT_EQ(fx.calls("sdparm").size(), 2u);
  EXPECT_EQ(starts, 9);
  EXPECT_EQ(stor_info[0].support_pwm + stor_info[1].support_pwm + stor_info[2].support_pwm, 2);

  // No file but the report and the hint file appeared, went or changed.
  for (const auto& [path, facts] : after) {
    if (path == kReport || path == kHint) continue;
    const auto old = before.find(path);
    EXPECT_TRUE(old != before.end()) << "new file " << path;
    if (old != before.end()) {
      EXPECT_EQ(old->second, facts) << "changed " << path;
    }
  }
  for (const auto& [path, facts] : before) EXPECT_TRUE(after.count(path)) << "removed " << path;
  EXPECT_TRUE(after.count(kReport) && after.count(kHint));

  // The report parses, and the texts arrive as text.
  const std::string report = fx.host_path(kReport);
  ASSERT_EQ(qt::xml_errors(report), "") << fx.read(kReport);
  EXPECT_EQ(qt::xml_string(report, "count(/config/usb)"), "3");
  const std::string label = qt::xml_string(report, "/config/usb[1]/partitions/partition[1]/label");
  EXPECT_EQ(label.rfind("$(reboot);`halt`&&x'", 0), 0u) << label;
  // Control bytes and broken sequences arrive as U+FFFD.
  EXPECT_NE(label.find("\xef\xbf\xbd"), std::string::npos) << label;
  EXPECT_EQ(label.find_first_of(std::string("\x01\x1b\xff", 3)), std::string::npos) << label;
  EXPECT_EQ(qt::xml_string(report, "/config/usb[2]/partitions/partition[1]/share_name").rfind("Sh$(x);`y`|&<a>&amp;", 0),
            0u);
  EXPECT_NE(qt::xml_string(report, "/config/usb[1]/password_hint").find(";$(reboot)`halt`|&<x>"), std::string::npos);
  EXPECT_EQ(qt::xml_string(report, "/config/usb[1]/lock_state"), "locked");
  EXPECT_EQ(qt::xml_string(report, "/config/usb[3]/partitions/partition[1]/fs_type"), "vfat;$(reboot)`x`|&<x>");
  EXPECT_EQ(qt::xml_string(report, "/config/usb[2]/map_dev"), "`ls`&");
  EXPECT_EQ(qt::xml_string(report, "/config/usb[1]/partitions/partition[2]/label"), "N/A");
  EXPECT_EQ(qt::xml_string(report, "/config/usb[1]/partitions/partition[2]/fs_type"), "unknown");
}

}  // namespace
