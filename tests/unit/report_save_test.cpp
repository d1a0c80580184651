/*
 * Fills the global stor_info table, runs LIB_Save_USB_Information against a fixture's file tree
 * and checks what is left at the report's path. Most saves go through save(), which also looks for
 * stray drafts and parses the result, and value() then reads single elements back by XPath. The
 * tests cover the exact text, a document far larger than any one write, the choice and order of
 * records, the escaping of odd characters and the failure paths. A failed save must leave the
 * previous report as it was, and an empty selection must leave no report at all.
 */
#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "quarn.h"
#include "report/usb_document.h"
#include "report/xml_sink.h"
#include "support/fixture.h"
#include "support/table_test.h"
#include "build/maker_ids.h"
#include "xml_check.h"

namespace {

using quarn::test::Fixture;

constexpr const char* kReport = "/var/www/xml/usb_info.xml";
// The draft of this process: each writer has its own.
std::string draft_path() { return "/var/www/xml/.usb_info.xml." + std::to_string(::getpid()); }

// Whatever lies in the report's directory but the report: drafts left behind.
std::vector<std::string> leftovers(const Fixture& fx) {
  std::vector<std::string> names;
  // The error_code overload turns a directory that cannot be opened into an empty walk instead of
  // an exception. WithoutTheDirectoryNothingIsWritten needs this, since save() calls leftovers()
  // after the directory has been removed.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(fx.host_path("/var/www/xml"), ec))
    if (e.path().filename() != "usb_info.xml") names.push_back(e.path().filename());
  return names;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search resumes one character after the start of a match, so overlapping matches count too:
  // "aa" is found twice in "aaa".
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class SaveReport : public quarn::test::CleanTableTest {
 protected:
  // Saves, and checks whatever was written with a real parser.
  int save() {
    // The result is kept and returned to the caller, so a test can expect failure and still get
    // the checks below. They are EXPECT checks because the fatal ASSERT macros cannot be used in a
    // function that returns a value.
    const int rc = LIB_Save_USB_Information();
    EXPECT_EQ(leftovers(fx), std::vector<std::string>{}) << "draft left behind";
    // A save may rightly leave no report, as when its directory is missing, so the parser runs
    // only if there is a file.
    if (fx.exists(kReport)) {
      EXPECT_EQ(quarn::test::xml_errors(fx.host_path(kReport)), "");
    }
    return rc;
  }
  // Takes an XPath expression and gives its result as decoded text. Numbers come back as text too,
  // so a count of three compares equal to "3".
  std::string value(const std::string& expr) const { return quarn::test::xml_string(fx.host_path(kReport), expr); }
};

TEST_F(SaveReport, MountedDiskGivesTheExactDocument) {
  // The lock state set below is security_off, so this mount of sdb1 is what gets the disk
  // published.
  fx.write("/etc/mtab", "rootfs / rootfs rw 0 0\n/dev/sdb1 /mnt/USB/USB1_b1 vfat rw 0 0\n");
  fx.write(kReport, std::string(20000, '#'));  // a longer previous report: replaced whole
  DeviceRecord& d = stor_info[0];
  std::strcpy(d.map_dev, "sdb");
  std::strcpy(d.manufacturer, "ACME");
  std::strcpy(d.product, "USB_HARDDRIVE");
  std::strcpy(d.serial_num, "NAS1");
  // With the house vendor id below, the revision 10.12 is expected as 1.012, both in the document
  // and in the table afterwards.
  std::strcpy(d.fw_ver, "10.12");
  std::strcpy(d.lock_state, "security_off");
  std::strcpy(d.usb_version, "2.00");
  std::strcpy(d.usb_speed, "480");
  std::strcpy(d.is_connected, "true");
  std::strcpy(d.share_base, "Photos");
  // No element of the expected document holds the password, so the exact comparison also shows
  // that it is left out.
  std::strcpy(d.passwd, "hunter2");
  d.vendor_id = quarn::kHouseVendorId;
  d.product_id = 0x10;
  d.usb_port = 2;
  d.total_size = 976762584;
  // Slot 0 stays empty, and the expected text has a single partition element: unused slots leave
  // no trace.
  PartitionRecord& p = d.partitions[1];
  std::strcpy(p.part_dev, "sdb1");
  std::strcpy(p.share_name, "Photos-1");
  std::strcpy(p.base_path, "/mnt/USB/USB1_b1");
  std::strcpy(p.mounted_date, "1700000000");
  std::strcpy(p.label, "MYDISK");
  std::strcpy(p.fs_type, "vfat");
  p.size = 976657408;
  std::strcpy(stor_info[1].map_dev, "sdc");  // not mounted, not locked, no camera

  ASSERT_EQ(save(), 0);
  char ids[128];
  // The vendor id comes from a build header, so its line is made at run time. Both ids are four
  // hex digits padded with zeros, which turns 0x10 into 0010.
  std::snprintf(ids, sizeof ids, "  <vendor_id>%04x</vendor_id>\n  <product_id>0010</product_id>\n",
                static_cast<unsigned>(quarn::kHouseVendorId));
  const std::string expected = std::string(
                                   "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                                   "<config>\n"
                                   "<usb>\n"
                                   "  <map_dev>sdb</map_dev>\n"
                                   "  <SN>NAS1</SN>\n"
                                   "  <device_name>ACME USB_HARDDRIVE</device_name>\n"
                                   "  <model>USB_HARDDRIVE</model>\n"
                                   "  <vendor>ACME</vendor>\n"
                                   "  <revision>1.012</revision>\n"
                                   "  <lock_state>security_off</lock_state>\n"
                                   "  <password_hint></password_hint>\n") +
                               ids +
                               "  <usb_port>2</usb_port>\n"
                               "  <usb_version>2.00</usb_version>\n"
                               "  <usb_speed>480</usb_speed>\n"
                               "  <support_pwm>0</support_pwm>\n"
                               "  <is_connected>true</is_connected>\n"
                               "  <web_no_display>0</web_no_display>\n"
                               "  <total_size>976762584</total_size>\n"
                               "  <share_base>Photos</share_base>\n"
                               "  <partitions>\n"
                               "    <partition>\n"
                               "      <share_name>Photos-1</share_name>\n"
                               "      <base_path>/mnt/USB/USB1_b1</base_path>\n"
                               "      <mounted_date>1700000000</mounted_date>\n"
                               "      <fs_type>vfat</fs_type>\n"
                               "      <label>MYDISK</label>\n"
                               "      <size>976657408</size>\n"
                               "    </partition>\n"
                               " </partitions>\n"
                               "</usb>\n"
                               "</config>\n";
  // Compares every byte, white space included. The closing partitions tag is indented by one space
  // while its opening tag has two, and a change there fails the test.
  EXPECT_EQ(fx.read(kReport), expected);
  EXPECT_EQ(fx.mode(kReport), 0644);
  EXPECT_STREQ(d.fw_ver, "1.012");  // the exchange stays in the table
}

// A full table makes a document many times the save's buffer: it is written
// whole, in the order made, where no report was before.
TEST_F(SaveReport, ReportLargerThanTheBufferIsWrittenWhole) {
  ASSERT_FALSE(fx.exists(kReport));
  for (int i = 0; i < MAX_USB_DEVICES; ++i) {
    DeviceRecord& d = stor_info[i];
    // The letter follows the index: 13 gives 'b' + 13, which is 'o', the letter looked for in the
    // last check.
    std::snprintf(d.map_dev, sizeof d.map_dev, "sd%c", 'b' + i);
    std::strcpy(d.lock_state, "locked");
    // The ampersand here and the angle brackets in the share names put escaped text all through
    // the large document.
    std::strcpy(d.manufacturer, "ACME & Sons");
    std::snprintf(d.serial_num, sizeof d.serial_num, "SERIAL%02d", i);
    // The ULL suffix keeps the product in 64 bits. From the fifth record on it passes 32 bits:
    // 976762584 * 5 is 4883812920.
    d.total_size = 976762584ULL * (i + 1);
    // Starts at 1 and leaves slot 0 empty, which is why the count below expects MAX_PARTITIONS - 1
    // partitions for each disk.
    for (int k = 1; k < MAX_PARTITIONS; ++k) {
      PartitionRecord& p = d.partitions[k];
      p.size = 1000000ULL * k + i;
      std::snprintf(p.share_name, sizeof p.share_name, "USB%d_%c%d <share>", i + 1, 'b' + i, k);
      std::snprintf(p.base_path, sizeof p.base_path, "/mnt/USB/USB%d_%c%d", i + 1, 'b' + i, k);
      std::snprintf(p.mounted_date, sizeof p.mounted_date, "%d", 1700000000 + k);
      std::strcpy(p.fs_type, "vfat");
      std::strcpy(p.label, "MEDIA");
    }
  }
  std::string expected;
  {
    static char buffer[4096];
    // Builds the reference with the library's own block writers, but sends the pieces to a string.
    // The comparison therefore tests how the text reaches the file, not the markup, which the
    // exact-document test pins down.
    quarn::report::XmlSink out(
        [](void* c, std::string_view t) {
          static_cast<std::string*>(c)->append(t);
          return true;
        },
        &expected, buffer);
    quarn::report::write_document_head(out);
    // Writes each record without asking whether it is to be published. This matches the save only
    // because every record above has a device name and is locked.
    for (const DeviceRecord& d : stor_info) quarn::report::write_usb_block(d, out);
    quarn::report::write_document_tail(out);
    // The sink may still hold the end of the text in its buffer, so the reference is complete only
    // after the flush.
    ASSERT_TRUE(out.flush());
  }
  // Guards the premise of the test: the document must exceed 262144 bytes, or a save that handles
  // only small reports could pass.
  ASSERT_GT(expected.size(), 4u * 64 * 1024);
  ASSERT_EQ(save(), 0);
  const std::string written = fx.read(kReport);
  EXPECT_EQ(written.size(), expected.size());
  // Compared as a bool so that a mismatch does not print two documents of this size.
  EXPECT_TRUE(written == expected) << "the report differs from the document made in memory";
  EXPECT_EQ(value("count(/config/usb/partitions/partition)"), std::to_string(MAX_USB_DEVICES * (MAX_PARTITIONS - 1)));
  // XPath counts from 1, so usb[14] is table index 13. Slot 0 gives no element, so partition[127]
  // is k = 127. The brackets come back decoded.
  EXPECT_EQ(value("/config/usb[14]/partitions/partition[127]/share_name"), "USB14_o127 <share>");
}

TEST_F(SaveReport, PublishesMountedLockedAndCameraDisksInTableOrder) {
  fx.write("/etc/mtab", "rootfs / rootfs rw 0 0\n/dev/sdba1 /mnt/USB/USB1_ba1 vfat rw 0 0\n");
  // The names are not in alphabetical order, so the expected sdd, sdb, sde can only be table
  // order. The last record has no lock state and no mount and gets in by its vendor id alone.
  const struct {
    const char* map_dev;
    const char* lock;
    uint32_t vendor;
  } records[] = {
      {"sdc", "security_off", 0x1234},  // not published
      {"sdd", "locked", 0x1234},
      {"sdb", "unlocked", 0x1234},      // mounted, through the substring sdba1
      {"", "locked", quarn::kCameraVendorId},  // no block device: never
      {"sde", "", quarn::kCameraVendorId},
  };
  for (std::size_t i = 0; i < std::size(records); ++i) {
    std::strcpy(stor_info[i].map_dev, records[i].map_dev);
    std::strcpy(stor_info[i].lock_state, records[i].lock);
    stor_info[i].vendor_id = records[i].vendor;
  }
  ASSERT_EQ(save(), 0);
  const std::string doc = fx.read(kReport);
  EXPECT_EQ(value("count(/config/usb)"), "3");
  EXPECT_EQ(value("/config/usb[1]/map_dev"), "sdd");
  EXPECT_EQ(value("/config/usb[2]/map_dev"), "sdb");
  EXPECT_EQ(value("/config/usb[3]/map_dev"), "sde");
  EXPECT_EQ(value("/config/usb[3]/vendor_id"), "2672");
  // a locked disk's partitions element may be empty
  EXPECT_NE(doc.find("  <partitions>\n </partitions>\n"), std::string::npos);
}

TEST_F(SaveReport, WithNothingToPublishTheReportIsGone) {
  struct Case {
    const char* name;
    bool old_report;
    bool report_is_busy_dir;  // cannot be removed
    int rc;
  } const cases[] = {
      {"no report before", false, false, 0},
      {"old report removed", true, false, 0},
      {"removal fails", false, true, -1},
  };
  for (const auto& c : cases) {
    // Each case has its own tree and table. The library is called directly because save() inspects
    // fx, not this fixture.
    Fixture fresh;
    quarn::test::reset_table();
    std::strcpy(stor_info[0].map_dev, "sdb");
    std::strcpy(stor_info[0].lock_state, "security_off");
    // A locked record without a device name is not published either, so neither record gives the
    // save anything to write.
    std::strcpy(stor_info[1].lock_state, "locked");
    if (c.old_report) fresh.write(kReport, "<config></config>\n");
    // A file below the report's path makes that path a directory with content. Neither unlink nor
    // rmdir can remove it, even for root, so the failure does not depend on permissions.
    if (c.report_is_busy_dir) fresh.write(std::string(kReport) + "/keep", "x");
    EXPECT_EQ(LIB_Save_USB_Information(), c.rc) << c.name;
    EXPECT_EQ(leftovers(fresh), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(fresh.exists(kReport), c.report_is_busy_dir) << c.name;
  }
}

TEST_F(SaveReport, WithoutTheDirectoryNothingIsWritten) {
  fx.remove("/var/www/xml");
  std::strcpy(stor_info[0].map_dev, "sdb");
  std::strcpy(stor_info[0].lock_state, "locked");
  EXPECT_EQ(save(), -1);
  // The save reports the failure and does not create the missing directory.
  EXPECT_FALSE(fx.exists("/var/www/xml"));
}

TEST_F(SaveReport, RevisionExchangeHappensOnceAcrossReports) {
  std::strcpy(stor_info[0].map_dev, "sdb");
  std::strcpy(stor_info[0].lock_state, "locked");
  std::strcpy(stor_info[0].fw_ver, "10.12");
  stor_info[0].vendor_id = quarn::kHouseVendorId;
  std::strcpy(stor_info[1].map_dev, "sdc");
  std::strcpy(stor_info[1].lock_state, "locked");
  std::strcpy(stor_info[1].fw_ver, "10.12");
  stor_info[1].vendor_id = 0x1234;
  // The second pass starts from the 1.012 that the first one left in the table, so a repeated
  // exchange would show. The other disk has the same revision but another vendor and keeps 10.12
  // throughout.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(save(), 0);
    EXPECT_EQ(value("/config/usb[1]/revision"), "1.012") << pass;
    EXPECT_EQ(value("/config/usb[2]/revision"), "10.12") << pass;
  }
  EXPECT_STREQ(stor_info[0].fw_ver, "1.012");
}

TEST_F(SaveReport, HostileTextsKeepTheDocumentWellFormedAndReadBackDecoded) {
  const std::string maker = "A&B <Corp> \"Q\" 'x' $(touch /tmp/p)";
  // XML 1.0 cannot hold the control characters 0x01 and 0x1B, even as references. Each is expected
  // back as U+FFFD, the bytes EF BF BD.
  const std::string product = "`reboot`;|& ]]> <!-- \x01\x1B[31m end";
  DeviceRecord& d = stor_info[0];
  std::strcpy(d.map_dev, "sdb");
  std::strcpy(d.lock_state, "locked");
  std::strcpy(d.manufacturer, maker.c_str());
  std::strcpy(d.product, product.c_str());
  // This text already looks escaped. Its ampersand must be escaped once more, or the parser would
  // hand back a bare & where the serial has &amp;.
  std::strcpy(d.serial_num, "<SN>&amp;</SN>");
  std::strcpy(d.password_hint, "my \"hint\" & <b>\xFF\xFE");
  std::strcpy(d.share_base, "Share&<>");
  std::strcpy(d.passwd, "hunter2");
  // Slot 0 is published like the others once it is filled.
  PartitionRecord& p = d.partitions[0];
  p.size = 2048;
  std::strcpy(p.share_name, "Share&<>-1");
  std::strcpy(p.base_path, "/mnt/USB/USB1_b1");
  std::strcpy(p.label, "Tom & Jerry");
  std::strcpy(p.fs_type, "vfat");
  ASSERT_EQ(save(), 0);
  EXPECT_EQ(value("/config/usb/vendor"), maker);
  EXPECT_EQ(value("/config/usb/model"), "`reboot`;|& ]]> <!-- \xEF\xBF\xBD\xEF\xBF\xBD[31m end");
  EXPECT_EQ(value("/config/usb/device_name"), maker + " " + "`reboot`;|& ]]> <!-- \xEF\xBF\xBD\xEF\xBF\xBD[31m end");
  EXPECT_EQ(value("/config/usb/SN"), "<SN>&amp;</SN>");
  // The hint is ISO 8859-1: its upper half is characters, not broken UTF-8.
  EXPECT_EQ(value("/config/usb/password_hint"), "my \"hint\" & <b>\xC3\xBF\xC3\xBE");
  EXPECT_EQ(value("/config/usb/partitions/partition/share_name"), "Share&<>-1");
  EXPECT_EQ(value("/config/usb/partitions/partition/label"), "Tom & Jerry");
  EXPECT_EQ(count_of(fx.read(kReport), "hunter"), 0u);
}

TEST_F(SaveReport, FailedWriteKeepsTheLastGoodReport) {
  const std::string good = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<config>\n</config>\n";
  fx.write(kReport, good);
  std::strcpy(stor_info[0].map_dev, "sdb");
  std::strcpy(stor_info[0].lock_state, "locked");
  // A file-size limit below one record block makes the write fail part way.
  const int status = quarn::test::run_in_child([] {
    // Going over the limit raises SIGXFSZ, which kills by default. Ignored, it lets write fail
    // with EFBIG, and that is the path under test.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {200, 200};
    // The limit is set in the child so that it cannot hamper the later tests. Exit code 99 means
    // the setup failed, 1 that the save did not return -1, and 0 that it did.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 99;
    return LIB_Save_USB_Information() == -1 ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(fx.read(kReport), good);
  EXPECT_EQ(leftovers(fx), std::vector<std::string>{});
}

// A link at the draft's name (planted, or a leftover) is replaced by a new
// file, never written through.
TEST_F(SaveReport, LinkAtTheDraftNameIsNeverFollowed) {
  const std::string outside = fx.host_path("/outside");
  fx.write("/outside", "precious\n");
  fx.write(kReport, "<config></config>\n");
  // The draft's name holds the process id, so the link is in the way only because the save runs in
  // this same process. Its target is a host path, which the kernel can resolve outside the
  // fixture's naming.
  fx.symlink(outside, draft_path());
  std::strcpy(stor_info[0].map_dev, "sdb");
  std::strcpy(stor_info[0].lock_state, "locked");
  EXPECT_EQ(save(), 0);
  EXPECT_EQ(fx.read("/outside"), "precious\n");
  EXPECT_EQ(value("/config/usb/map_dev"), "sdb");
}

}  // namespace
