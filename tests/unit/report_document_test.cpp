/*
 * Checks the XML document that describes USB disks, from single escaped values up to a whole
 * document given to an XML parser. A record is filled by hand, write_usb_block turns it into text
 * through an XmlSink, and the sink hands full buffers to a callback that collects them in a
 * string. Text still in the buffer reaches the callback only on flush, so a case flushes before it
 * compares. The remaining cases cover the rule for which disks are published and the change made
 * to a revision text.
 */
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarn.h"
#include "report/usb_document.h"
#include "report/xml_sink.h"
#include "support/fixture.h"
#include "build/maker_ids.h"
#include "xml_check.h"

namespace {

using quarn::report::XmlSink;

bool append(void* context, std::string_view text) {
  static_cast<std::string*>(context)->append(text);
  return true;
}

// Room for any one block, so most cases see the text whole before it is handed on.
char g_buffer[8192];

// Without the flush a block that fits would stay in g_buffer and the string would be empty. The
// buffer is shared by the helpers, so one sink must be flushed before the next one uses it.
std::string block_of(const DeviceRecord& r) {
  std::string text;
  XmlSink out(append, &text, g_buffer);
  quarn::report::write_usb_block(r, out);
  EXPECT_TRUE(out.flush());
  return text;
}

std::string escaped(std::string_view value) {
  std::string text;
  XmlSink out(append, &text, g_buffer);
  out.value(value);
  EXPECT_TRUE(out.flush());
  return text;
}

// The lines of the block between <usb> and <partitions> that a case looks at.
std::string line_of(const std::string& block, const std::string& tag) {
  // The closing bracket keeps vendor from matching vendor_id.
  const std::string open = "  <" + tag + ">";
  const auto at = block.find(open);
  if (at == std::string::npos) return "(missing)";
  const auto end = block.find('\n', at);
  return block.substr(at, end - at + 1);
}

class UsbDocument : public testing::Test {
 protected:
  // All bytes zero means empty texts and partitions of size 0, which are not written.
  void SetUp() override { std::memset(&r, 0, sizeof r); }
  DeviceRecord r;
};

TEST_F(UsbDocument, BlockHasEveryLineInOrderAndOnlyPresentPartitions) {
  std::strcpy(r.map_dev, "sdb");
  std::strcpy(r.serial_num, "NAS1");
  std::strcpy(r.manufacturer, "ACME");
  std::strcpy(r.product, "USB_HARDDRIVE");
  std::strcpy(r.fw_ver, "1.00");
  std::strcpy(r.lock_state, "unlocked");
  // The expected text has no line for this field, so the exact comparison also shows that the
  // password is not written.
  std::strcpy(r.passwd, "secret");
  std::strcpy(r.usb_version, "2.00");
  std::strcpy(r.usb_speed, "480");
  std::strcpy(r.is_connected, "true");
  std::strcpy(r.share_base, "Photos");
  r.vendor_id = 0x1234;
  r.product_id = 10;
  r.usb_port = 0;
  r.support_pwm = 1;
  r.web_no_display = 0;
  r.total_size = 976762584;
  const auto fill = [&](int k, uint64_t size, const char* share) {
    PartitionRecord& p = r.partitions[k];
    p.size = size;
    std::strcpy(p.share_name, share);
    std::snprintf(p.base_path, sizeof p.base_path, "/mnt/USB/USB1_b%d", k);
    std::strcpy(p.mounted_date, "1700000000");
    std::strcpy(p.label, "MYDISK");
    std::strcpy(p.fs_type, "vfat");
  };
  // Size 1 is left out of the expected text just like size 0, so the first partition written is
  // slot 2.
  fill(1, 1, "Container-1");  // an extended-partition container
  fill(2, 2, "Photos-2");
  // Slots 3 to 126 are empty, so a writer that stopped at the first gap would lose this one.
  fill(127, 976657408, "Photos-127");
  // Compared byte for byte, which includes the single space before the closing partitions tag and
  // the empty password_hint line, where an empty model would give N/A.
  const std::string expected =
      "<usb>\n"
      "  <map_dev>sdb</map_dev>\n"
      "  <SN>NAS1</SN>\n"
      "  <device_name>ACME USB_HARDDRIVE</device_name>\n"
      "  <model>USB_HARDDRIVE</model>\n"
      "  <vendor>ACME</vendor>\n"
      "  <revision>1.00</revision>\n"
      "  <lock_state>unlocked</lock_state>\n"
      "  <password_hint></password_hint>\n"
      "  <vendor_id>1234</vendor_id>\n"
      "  <product_id>000a</product_id>\n"
      "  <usb_port>0</usb_port>\n"
      "  <usb_version>2.00</usb_version>\n"
      "  <usb_speed>480</usb_speed>\n"
      "  <support_pwm>1</support_pwm>\n"
      "  <is_connected>true</is_connected>\n"
      "  <web_no_display>0</web_no_display>\n"
      "  <total_size>976762584</total_size>\n"
      "  <share_base>Photos</share_base>\n"
      "  <partitions>\n"
      "    <partition>\n"
      "      <share_name>Photos-2</share_name>\n"
      "      <base_path>/mnt/USB/USB1_b2</base_path>\n"
      "      <mounted_date>1700000000</mounted_date>\n"
      "      <fs_type>vfat</fs_type>\n"
      "      <label>MYDISK</label>\n"
      "      <size>2</size>\n"
      "    </partition>\n"
      "    <partition>\n"
      "      <share_name>Photos-127</share_name>\n"
      "      <base_path>/mnt/USB/USB1_b127</base_path>\n"
      "      <mounted_date>1700000000</mounted_date>\n"
      "      <fs_type>vfat</fs_type>\n"
      "      <label>MYDISK</label>\n"
      "      <size>976657408</size>\n"
      "    </partition>\n"
      " </partitions>\n"
      "</usb>\n";
  EXPECT_EQ(block_of(r), expected);
}

// The ids are lower-case hex padded to four digits and never cut: 0xa gives 000a and 0x12345 gives
// 12345. The port is signed decimal, so -1 stays -1.
TEST_F(UsbDocument, NumbersKeepTheirDirectives) {
  struct Case {
    uint32_t vendor_id, product_id;
    int32_t port, pwm, no_display;
    uint64_t total;
    const char* lines;
  } const cases[] = {
      {0x2672, 0xa, 0, 0, 0, 0,
       "  <vendor_id>2672</vendor_id>\n  <product_id>000a</product_id>\n  <usb_port>0</usb_port>\n"},
      {0x12345, 0xffff, -1, 0, 0, 0,
       "  <vendor_id>12345</vendor_id>\n  <product_id>ffff</product_id>\n  <usb_port>-1</usb_port>\n"},
      {0, 0xABCD, 7, 0, 0, 0, "  <vendor_id>0000</vendor_id>\n  <product_id>abcd</product_id>\n  <usb_port>7</usb_port>\n"},
  };
  for (const auto& c : cases) {
    r.vendor_id = c.vendor_id;
    r.product_id = c.product_id;
    r.usb_port = c.port;
    const std::string b = block_of(r);
    EXPECT_EQ(line_of(b, "vendor_id") + line_of(b, "product_id") + line_of(b, "usb_port"), c.lines);
  }
  // total_size is written signed, as the web interface has always read it
  r.total_size = UINT64_MAX;
  EXPECT_EQ(line_of(block_of(r), "total_size"), "  <total_size>-1</total_size>\n");
  r.web_no_display = 3;
  EXPECT_EQ(line_of(block_of(r), "web_no_display"), "  <web_no_display>3</web_no_display>\n");
}

// Maker and product are joined by one space, and one alone stands without it. A maker that
// contains GoPro has Camera put in place of the product, but only when there is a product: GoPro
// with HERO gives GoPro Camera, GoPro alone stays GoPro. With both empty the name is empty, while
// model and vendor become N/A.
TEST_F(UsbDocument, DeviceNameModelAndVendorFromTheTwoTexts) {
  struct Case {
    const char* maker;
    const char* product;
    const char* name;
    const char* model;
    const char* vendor;
  } const cases[] = {
      {"", "", "", "N/A", "N/A"},
      {"", "External Disk", "External Disk", "External Disk", "N/A"},
      {"ACME", "", "ACME", "N/A", "ACME"},
      {"GoPro", "HERO", "GoPro Camera", "HERO", "GoPro"},
      {"My_GoPro_Inc", "HERO5", "My_GoPro_Inc Camera", "HERO5", "My_GoPro_Inc"},
      {"gopro", "HERO", "gopro HERO", "HERO", "gopro"},  // case-sensitive
      {"GoPro", "", "GoPro", "N/A", "GoPro"},
      {"ACME", "USB HARDDRIVE", "ACME USB HARDDRIVE", "USB HARDDRIVE", "ACME"},
  };
  for (const auto& c : cases) {
    std::strcpy(r.manufacturer, c.maker);
    std::strcpy(r.product, c.product);
    const std::string b = block_of(r);
    EXPECT_EQ(line_of(b, "device_name"), std::string("  <device_name>") + c.name + "</device_name>\n") << c.maker;
    EXPECT_EQ(line_of(b, "model"), std::string("  <model>") + c.model + "</model>\n") << c.maker;
    EXPECT_EQ(line_of(b, "vendor"), std::string("  <vendor>") + c.vendor + "</vendor>\n") << c.maker;
  }
  r.serial_num[0] = '\0';
  EXPECT_EQ(line_of(block_of(r), "SN"), "  <SN>N/A</SN>\n");
}

// Markup characters become entities, and text that already looks escaped is escaped again so that
// a parser gives back the original. Line ends become numeric references; a parser would turn a raw
// carriage return into a newline. Control characters that XML 1.0 forbids become U+FFFD, and so
// does each byte of a sequence that is malformed or encodes a forbidden character: the three bytes
// of U+FFFE give three.
TEST(XmlValue, OrdinaryTextStaysAndTheRestBecomesSomethingXmlCarries) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  } const cases[] = {
      {"Photos-1", "Photos-1"},
      {"/mnt/USB/USB1_b1", "/mnt/USB/USB1_b1"},
      {"say \"hi\" it's", "say \"hi\" it's"},
      {"$(reboot);`id`|x", "$(reboot);`id`|x"},
      {"tab\there", "tab\there"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\x7F", "\x7F"},
      {"A&B", "A&amp;B"},
      {"<b>", "&lt;b&gt;"},
      {"]]>", "]]&gt;"},
      {"&amp;", "&amp;amp;"},
      {"two\nlines\r", "two&#10;lines&#13;"},
      {"\x01\x1B[31m", fffd + fffd + "[31m"},
      {"latin1 \xE9t\xE9", "latin1 " + fffd + "t" + fffd},
      {"cut \xC3", "cut " + fffd},
      {"\xC0\xAF", fffd + fffd},                       // overlong '/'
      {"\xED\xA0\x80", fffd + fffd + fffd},            // a surrogate
      {"\xEF\xBF\xBE", fffd + fffd + fffd},            // U+FFFE
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                // U+FFFD itself is a character
  };
  for (const auto& c : cases) EXPECT_EQ(escaped(c.in), c.out) << c.in;
}

// The drive keeps its hint in ISO 8859-1; the document is UTF-8, and the
// record keeps the drive's bytes.
TEST_F(UsbDocument, HintIsConvertedFromIso8859_1) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string hint;
    std::string line;
  } const cases[] = {
      {"caf\xE9", "caf\xC3\xA9"},
      {"\xA0\xFF\x80", "\xC2\xA0\xC3\xBF\xC2\x80"},
      {"Tom & \xC5sa <3", "Tom &amp; \xC3\x85sa &lt;3"},
      {"two\nlines\x01", "two&#10;lines" + fffd},
  };
  for (const auto& c : cases) {
    // The copy below brings no terminator, so the zeroes supply it and also remove what is left of
    // a longer hint.
    std::memset(r.password_hint, 0, sizeof r.password_hint);
    std::memcpy(r.password_hint, c.hint.data(), c.hint.size());
    EXPECT_EQ(line_of(block_of(r), "password_hint"), "  <password_hint>" + c.line + "</password_hint>\n") << c.hint;
    EXPECT_EQ(std::string(r.password_hint), c.hint);
  }
  // A full field, no terminator: its 64 bytes and no more.
  std::memset(r.password_hint, '\xE9', sizeof r.password_hint);
  std::string all;
  for (std::size_t i = 0; i < sizeof r.password_hint; ++i) all += "\xC3\xA9";
  EXPECT_EQ(line_of(block_of(r), "password_hint"), "  <password_hint>" + all + "</password_hint>\n");
}

TEST(XmlValue, FullWidthFieldIsReadWithinItsWidth) {
  DeviceRecord r;
  std::memset(&r, 0, sizeof r);
  std::memset(r.manufacturer, 'M', sizeof r.manufacturer);  // no terminator
  std::memset(r.product, 'P', sizeof r.product);
  const std::string b = block_of(r);
  EXPECT_EQ(line_of(b, "vendor"), "  <vendor>" + std::string(QUARN_TEXT_LEN, 'M') + "</vendor>\n");
}

TEST(XmlSink, FailingOutputIsReported) {
  XmlSink out([](void*, std::string_view) { return false; }, nullptr, g_buffer);
  out.markup("<config>\n");
  EXPECT_FALSE(out.flush());
  std::string text;
  XmlSink good(append, &text, g_buffer);
  EXPECT_TRUE(good.flush());  // nothing buffered is no failure
  // A failure part way through a document is kept to the end.
  int calls = 0;
  // With four bytes of room the nine bytes of the head already cause a second call, which fails.
  // The value that follows must not lead to a third, and the later flush must still return false.
  char small[4];
  XmlSink second_fails(
      [](void* context, std::string_view) { return ++*static_cast<int*>(context) == 1; }, &calls, small);
  second_fails.markup("<config>\n");
  second_fails.value("more than fits");
  EXPECT_FALSE(second_fails.flush());
  EXPECT_EQ(calls, 2);
}

// Whatever the buffer's size, the text handed on is the same: runs, escapes
// and numbers cut anywhere by a full buffer go on whole in the next.
TEST(XmlSink, BufferSizeNeverChangesTheText) {
  DeviceRecord r;
  std::memset(&r, 0, sizeof r);
  std::strcpy(r.map_dev, "sdb");
  std::strcpy(r.manufacturer, "A&B \xC3\xA9\xE2\x82\xAC");
  std::strcpy(r.product, "<Disk>\x01\xFF\n");
  std::strcpy(r.password_hint, "caf\xE9 & <3");
  r.vendor_id = 0xabc;
  r.total_size = 976762584123;
  r.usb_port = -12;
  for (int k : {1, 5, 127}) {
    PartitionRecord& p = r.partitions[k];
    p.size = 1000000000000ULL + k;
    std::snprintf(p.share_name, sizeof p.share_name, "Share&%d", k);
    std::snprintf(p.base_path, sizeof p.base_path, "/mnt/USB/USB1_b%d", k);
    std::strcpy(p.mounted_date, "1700000000");
    std::strcpy(p.label, "\xEF\xBF\xBE<lab>");
  }
  std::string whole;
  {
    static char big[64 * 1024];
    XmlSink out(append, &whole, big);
    quarn::report::write_document_head(out);
    quarn::report::write_usb_block(r, out);
    quarn::report::write_document_tail(out);
    ASSERT_TRUE(out.flush());
  }
  // Longer than the largest buffer tried, 1000 bytes, so in each round the buffer must fill at
  // least once.
  ASSERT_GT(whole.size(), 1500u);
  for (std::size_t size : {1, 2, 3, 7, 64, 511, 1000}) {
    std::vector<char> buffer(size);
    std::string text;
    std::size_t handed = 0;
    // State for the callback, which captures nothing and gets it through its context pointer.
    // limit is the buffer's size, the most one call may hand on.
    struct Out {
      std::string* text;
      std::size_t* handed;
      std::size_t limit;
      bool ok = true;
    } o{&text, &handed, size};
    XmlSink out(
        [](void* c, std::string_view t) {
          auto& o = *static_cast<Out*>(c);
          if (t.empty() || t.size() > o.limit) o.ok = false;
          o.text->append(t);
          ++*o.handed;
          return true;
        },
        &o, buffer);
    quarn::report::write_document_head(out);
    quarn::report::write_usb_block(r, out);
    quarn::report::write_document_tail(out);
    ASSERT_TRUE(out.flush());
    EXPECT_EQ(text, whole) << "buffer of " << size;
    EXPECT_TRUE(o.ok) << "buffer of " << size << ": an empty or oversized run was handed on";
    // The length divided by the size, rounded up: 1501 bytes through a buffer of 1000 would take
    // (1501 + 999) / 1000 = 2 calls. Matching this count means that every call but the last brings
    // a full buffer.
    EXPECT_EQ(handed, (whole.size() + size - 1) / size) << "buffer of " << size << ": a buffer handed on before full";
  }
}

// A record without a device name is never published. Otherwise one reason is enough: it is
// mounted, its lock state is exactly locked, or it has the camera vendor id. Locked and locked2 do
// not match.
TEST_F(UsbDocument, PublishedWhenMountedLockedOrACamera) {
  struct Case {
    const char* map_dev;
    bool mounted;
    const char* lock;
    uint32_t vendor;
    bool published;
  } const cases[] = {
      {"sdb", true, "unlocked", 0x1234, true},
      {"sdb", false, "security_off", 0x1234, false},
      {"sdb", false, "locked", 0x1234, true},
      {"sdb", false, "Locked", 0x1234, false},
      {"sdb", false, "locked2", 0x1234, false},
      {"sdb", false, "", quarn::kCameraVendorId, true},
      {"sdb", false, "unsupported", quarn::kHouseVendorId, false},
      {"", true, "locked", quarn::kCameraVendorId, false},
  };
  for (const auto& c : cases) {
    std::strcpy(r.map_dev, c.map_dev);
    std::strcpy(r.lock_state, c.lock);
    r.vendor_id = c.vendor;
    EXPECT_EQ(quarn::report::is_published(r, c.mounted), c.published)
        << c.map_dev << " " << c.mounted << " " << c.lock << " " << c.vendor;
  }
}

TEST_F(UsbDocument, RevisionOfTheMakersDrivesTakesItsDotOneToTheLeftOnce) {
  struct Case {
    uint32_t vendor;
    const char fw_ver[QUARN_SHORT_TEXT_LEN];
    const char* first;
    const char* second;
  } const cases[] = {
      {quarn::kHouseVendorId, "10.12", "1.012", "1.012"},
      {0x1234, "10.12", "10.12", "10.12"},
      {quarn::kHouseVendorId, "1.01", "1.01", "1.01"},
      {quarn::kHouseVendorId, "ab.", "a.b", "a.b"},
      {quarn::kHouseVendorId, "", "", ""},
      {quarn::kHouseVendorId, "1\0.", "1", "1"},  // a stale '.' behind the text is no third character
  };
  for (const auto& c : cases) {
    r.vendor_id = c.vendor;
    // Copies the full width, since strcpy would stop at the terminator and leave out the stale
    // dot.
    std::memcpy(r.fw_ver, c.fw_ver, sizeof r.fw_ver);
    quarn::report::apply_revision_rule(r);
    EXPECT_STREQ(r.fw_ver, c.first) << c.fw_ver;
    quarn::report::apply_revision_rule(r);
    EXPECT_STREQ(r.fw_ver, c.second) << c.fw_ver;
  }
}

// Records full of what devices, labels and share names might say, and of raw
// bytes: whatever they hold, the document stays well-formed.
TEST(XmlDocument, ArbitraryRecordBytesGiveAWellFormedDocument) {
  const std::vector<std::string> pieces = {
      "a", "Disk", " ", "&", "<", ">", "]]>", "\"", "'", "&amp;", "<!--", "-->", "<?xml", "\x01", "\x1F",
      "\x7F", "\t", "\n", "\r", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBE",
      "\xED\xA0\x80", "\xC3", "\xFF", "\xC0\xAF", "\xF4\x90\x80\x80", "$(id)", "`reboot`", ";|",
  };
  std::mt19937 rng(20240601);
  const auto text = [&](char* field, std::size_t width) {
    if (rng() % 8 == 0) {  // raw bytes to the last one, no terminator
      for (std::size_t i = 0; i < width; ++i) field[i] = static_cast<char>(rng());
      return;
    }
    std::string s;
    while (s.size() < width && rng() % 6 != 0) s += pieces[rng() % pieces.size()];
    // At most width - 1 bytes are copied over zeroes, so the field ends in a terminator, and a
    // piece may be cut in the middle of a character.
    std::memset(field, 0, width);
    std::memcpy(field, s.data(), std::min(s.size(), width - 1));
  };
// sizeof needs the array itself; inside the lambda the field is only a pointer.
#define TEXT(f) text(f, sizeof f)
  std::string doc;
  XmlSink out(append, &doc, g_buffer);
  quarn::report::write_document_head(out);
  for (int n = 0; n < 40; ++n) {
    DeviceRecord r;
    // Also fills the numbers and the partition sizes. Odd rounds keep these raw bytes throughout,
    // while even rounds replace the texts.
    for (std::size_t i = 0; i < sizeof r; ++i) reinterpret_cast<unsigned char*>(&r)[i] = static_cast<unsigned char>(rng());
    if (n % 2 == 0) {
      TEXT(r.manufacturer); TEXT(r.product); TEXT(r.map_dev); TEXT(r.serial_num); TEXT(r.fw_ver);
      TEXT(r.usb_version); TEXT(r.lock_state); TEXT(r.password_hint); TEXT(r.usb_speed);
      TEXT(r.is_connected); TEXT(r.share_base);
      for (auto& p : r.partitions) {
        // 0 to 3 covers an empty slot, a container and slots that are written; a random 64-bit
        // size would almost always be written.
        p.size = rng() % 4;
        TEXT(p.share_name); TEXT(p.base_path); TEXT(p.mounted_date); TEXT(p.label); TEXT(p.fs_type);
      }
    }
    quarn::report::write_usb_block(r, out);
  }
#undef TEXT
  quarn::report::write_document_tail(out);
  ASSERT_TRUE(out.flush());
  quarn::test::Fixture fx;
  fx.write("/doc.xml", doc);
  EXPECT_EQ(quarn::test::xml_errors(fx.host_path("/doc.xml")), "");
  // Well-formed is not enough: a text that opened a comment or a usb element could change the
  // count, so all 40 blocks must be there as elements.
  EXPECT_EQ(quarn::test::xml_string(fx.host_path("/doc.xml"), "count(/config/usb)"), "40");
}

}  // namespace
