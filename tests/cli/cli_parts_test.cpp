// The pieces of quarn that need no appliance: option parsing, JSON text,
// path arithmetic of the capture, and the two views of a device table.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture.h"
#include "errors.h"
#include "json.h"
#include "options.h"
#include "output.h"
#include "records.h"

namespace {

using namespace quarn::cli;

TEST(JsonString, EscapesWhatJsonForbidsAndKeepsValidUtf8) {
  struct Case {
    std::string in;
    std::string out;
  } const cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\n", "\"tab\\u0009here\\u000a\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x7f", "\"\\u007f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xbe", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xbe\""},
      {"\xff", "\"\\u00ff\""},                      // not UTF-8: its Latin-1 character
      {"\xc3", "\"\\u00c3\""},                      // a sequence cut at the end
      {"\xc0\xaf", "\"\\u00c0\\u00af\""},           // overlong '/'
      {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},  // a surrogate
      {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},  // above U+10FFFF
      {"\xc3(", "\"\\u00c3(\""},
  };
  for (const Case& c : cases) EXPECT_EQ(json_string(c.in), c.out) << c.in;
}

TEST(CapturePaths, NormalizeAndRelativeLinks) {
  EXPECT_EQ(normalize_path("/a/./b/../c"), "/a/c");
  EXPECT_EQ(normalize_path("/../../x"), "/x");
  EXPECT_EQ(normalize_path("/"), "/");
  EXPECT_EQ(normalize_path("//sys//class/"), "/sys/class");
  EXPECT_EQ(relative_link("/sys/class/scsi_host", "/sys/devices/pci/host4/scsi_host/host4"),
            "../../devices/pci/host4/scsi_host/host4");
  EXPECT_EQ(relative_link("/a/b/host4/scsi_host/host4", "/a/b/host4"), "../..");
  EXPECT_EQ(relative_link("/etc", "/proc/self/mounts"), "../proc/self/mounts");
  EXPECT_EQ(relative_link("/", "/x"), "x");
  EXPECT_EQ(relative_link("/a", "/a"), ".");
}

std::vector<std::string> args(std::initializer_list<const char*> list) {
  return std::vector<std::string>(list.begin(), list.end());
}

constexpr OptionDef kDefs[] = {{"root", true}, {"debug", false}};

TEST(Options, ValuesFlagsAndPositionals) {
  const auto a = args({"--root", "/r", "--debug", "x", "--", "--root"});
  const Options o("scan", a, kDefs);
  EXPECT_EQ(o.value("root"), "/r");
  EXPECT_TRUE(o.flag("debug"));
  EXPECT_EQ(o.positionals(), args({"x", "--root"}));
  const auto b = args({"--root=/with=equals", "-h"});
  const Options p("scan", b, kDefs);
  EXPECT_EQ(p.value("root"), "/with=equals");
  EXPECT_TRUE(p.flag("help"));
  EXPECT_FALSE(p.flag("debug"));
  EXPECT_EQ(p.value("missing"), std::nullopt);
}

TEST(Options, MistakesAreUsageErrorsOfTheCommand) {
  for (const auto& bad : {args({"--nope"}), args({"-x"}), args({"--root"}), args({"--debug=1"}),
                          args({"--debug", "--debug"}), args({"--root", "a", "--root=b"})}) {
    try {
      Options o("unlock", bad, kDefs);
      ADD_FAILURE() << "accepted " << bad[0];
    } catch (const UsageError& e) {
      EXPECT_EQ(e.command(), "unlock");
    }
  }
  const auto none = args({});
  const Options o("unlock", none, kDefs);
  EXPECT_THROW(o.required("root"), UsageError);
  EXPECT_THROW(o.expect_positionals(1, "a directory"), UsageError);
}

class Views : public ::testing::Test {
 protected:
  void SetUp() override {
    table_.resize(MAX_USB_DEVICES);
    std::memset(table_.data(), 0, table_.size() * sizeof(DeviceRecord));
    DeviceRecord& r = table_[3];
    std::strcpy(r.map_dev, "sdb");
    std::strcpy(r.manufacturer, "ACME");
    std::strcpy(r.product, "USB_3_0_Disk");
    std::strcpy(r.serial_num, "NAS1");
    std::strcpy(r.passwd, "s3cret-pass");
    std::strcpy(r.lock_state, "unlocked");
    std::strcpy(r.usb_version, " 3.00");
    r.bus_num = 2;
    r.vendor_id = 0x2672;
    r.product_id = 0xa;
    PartitionRecord& p = r.partitions[2];
    std::strcpy(p.part_dev, "sdb2");
    std::strcpy(p.share_name, "Photos-2");
    std::strcpy(p.base_path, "/mnt/USB/USB1_b2");
    p.size = 2;
    r.partitions[1].size = 1;  // an extended-partition container: never shown
  }
  std::vector<DeviceRecord> table_;
};

TEST_F(Views, OnlyUsedRecordsAndPresentPartitions) {
  const auto disks = disks_of(table_);
  ASSERT_EQ(disks.size(), 1u);
  EXPECT_EQ(disks[0].index, 3);
  ASSERT_EQ(disks[0].shares.size(), 1u);
  EXPECT_EQ(disks[0].shares[0].entry, 2);
  const std::string json = format_json(disks, {"scan", "/r", std::nullopt});
  EXPECT_NE(json.find("\"vendor_id\": \"2672\""), std::string::npos);
  EXPECT_NE(json.find("\"product_id\": \"000a\""), std::string::npos);
  EXPECT_NE(json.find("\"usb_version\": \" 3.00\""), std::string::npos);
  EXPECT_NE(json.find("\"report\": null"), std::string::npos);
  const std::string table = format_table(disks, {"scan", "/r", std::string("/r/var/www/xml/usb_info.xml")});
  EXPECT_NE(table.find("camera"), std::string::npos);
  EXPECT_NE(table.find("share Photos-2"), std::string::npos);
  EXPECT_NE(table.find("report written to /r/var/www/xml/usb_info.xml"), std::string::npos);
}

TEST_F(Views, NeverShowThePassword) {
  const auto disks = disks_of(table_);
  for (const std::string& out : {format_json(disks, {"scan", "", std::nullopt}),
                                 format_table(disks, {"scan", "", std::nullopt})}) {
    EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
    EXPECT_EQ(out.find("passwd"), std::string::npos) << out;
  }
}

TEST_F(Views, FieldsWithoutTerminatorStopAtTheirWidth) {
  DeviceRecord& r = table_[0];
  std::memset(r.map_dev, 'x', sizeof r.map_dev);  // no NUL: map_dev runs into serial_num
  std::memset(r.serial_num, 'y', sizeof r.serial_num);
  const auto disks = disks_of(table_);
  ASSERT_EQ(disks.size(), 2u);
  EXPECT_EQ(disks[0].map_dev, std::string(sizeof r.map_dev, 'x'));
  EXPECT_EQ(disks[0].serial, std::string(sizeof r.serial_num, 'y'));
}

}  // namespace
