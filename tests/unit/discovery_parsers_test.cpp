// The pure readers of discovery, driven with text alone.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/block_dir.h"
#include "discovery/disk_size.h"
#include "discovery/partition_list.h"
#include "discovery/host_file.h"
#include "discovery/record_match.h"
#include "discovery/usb_list.h"
#include "discovery/usb_storage_hosts.h"
#include "support/appliance.h"
#include "support/fixture.h"
#include "text/field.h"

namespace {

namespace dc = quarn::discovery;
using quarn::test::reset_table;

// ---- per-host file --------------------------------------------------------------

TEST(HostFileLine, KeysAreSearchedInOrderAndValuesStartBehindColonAndBlank) {
  // The value begins two characters behind the colon, whatever the first of them is: ":x" leaves
  // nothing, and of two blanks the second stays. The key is looked for only in a limited stretch
  // of the line, so 130 leading blanks hide it, while a value of 300 characters is cut to 255.
  struct Case {
    std::string line;
    dc::HostKey key;
    std::string value;
  } const cases[] = {
      {"       Vendor: Generic USB", dc::HostKey::vendor, "Generic USB"},
      {"      Product: USB HARDDRIVE", dc::HostKey::product, "USB HARDDRIVE"},
      {"Serial Number: 4E415331", dc::HostKey::serial, "4E415331"},
      {"   Host scsi4: usb-storage", dc::HostKey::none, ""},
      {"     Protocol: Transparent SCSI", dc::HostKey::none, ""},
      {"no colon Vendor here", dc::HostKey::none, ""},
      {"Vendor Product: both", dc::HostKey::vendor, "both"},    // first word of the order wins
      {"vendor: lower case", dc::HostKey::none, ""},            // case-sensitive
      {"       Vendor: a: b", dc::HostKey::vendor, "a: b"},      // only the first colon splits
      {"       Vendor:", dc::HostKey::vendor, ""},               // line ends at its colon
      {"       Vendor:x", dc::HostKey::vendor, ""},
      {"       Vendor:  two blanks", dc::HostKey::vendor, " two blanks"},
      {std::string(130, ' ') + "Vendor: beyond the key buffer", dc::HostKey::none, ""},
      {"Vendor: " + std::string(300, 'v'), dc::HostKey::vendor, std::string(255, 'v')},
  };
  for (const auto& c : cases) {
    const auto parsed = dc::parse_host_line(c.line);
    EXPECT_EQ(parsed.key, c.key) << c.line;
    EXPECT_EQ(parsed.value, c.value) << c.line;
  }
}

// ---- USB device list ------------------------------------------------------------------

struct Fed {
  // The parser lives as long as this helper, so facts and the storage mark carry over from one
  // call of lines() to the next.
  dc::UsbListParser parser;
  // One entry per line fed, in order, so an index here is the line's position in the text.
  std::vector<dc::UsbListEvents> events;
  void lines(const std::string& text) {
    std::string::size_type start = 0;
    while (start < text.size()) {
      const auto nl = text.find('\n', start);
      // The newline stays part of the line it ends; a last line without one is fed as it is.
      const auto end = nl == std::string::npos ? text.size() : nl + 1;
      events.push_back(parser.feed(std::string_view(text).substr(start, end - start)));
      start = end;
    }
  }
  // Counts the lines at which the parser reported a storage interface. One device can be counted
  // more than once, because nothing here clears the mark between lines.
  int attempts() const {
    int n = 0;
    for (const auto& e : events) n += e.storage_interface;
    return n;
  }
};

TEST(UsbListParser, ReadsAKernelBlock) {
  quarn::test::UsbListDevice d;
  d.bus = 2;
  d.port = 2;
  d.dev = 5;
  d.speed = "5000";
  d.bcd_usb = 0x0310;
  d.vendor = 0x0bc2;
  d.product_id = 0xab38;
  d.bcd_device = 0x1001;
  d.manufacturer = "ACME Corp.";
  d.product = "USB 3.0 Disk";
  d.serial = "4E415331";
  Fed fed;
  // The generated block opens with an empty line, so its "T:" line is the second one fed.
  fed.lines(quarn::test::usb_list_block(d));
  const auto& f = fed.parser.facts();
  EXPECT_EQ(f.bus, 2);
  EXPECT_EQ(f.level, 1);
  EXPECT_EQ(f.port, 2);
  EXPECT_EQ(f.dev, 5);
  EXPECT_EQ(f.speed, 5000);
  EXPECT_EQ(f.vendor_id, 0x0bc2u);
  EXPECT_EQ(f.product_id, 0xab38u);
  // The two bytes of a BCD number become the parts around the point: 0x1001 reads as 10.01, and
  // 0x0310 below as 3.10.
  EXPECT_STREQ(f.release, "10.01");
  EXPECT_STREQ(f.version, "3.10");
  EXPECT_STREQ(f.manufacturer, "ACME_Corp_");
  EXPECT_STREQ(f.product, "USB_3_0_Disk");
  // The digit pairs 4E 41 53 31 are the character codes of N, A, S and 1; a serial made of
  // printable pairs is stored decoded.
  EXPECT_STREQ(f.serial, "NAS1");
  EXPECT_EQ(fed.attempts(), 1);
  EXPECT_TRUE(fed.events[1].block_start);  // the T: line after the empty one
}

TEST(UsbListParser, NumbersCarryOverAndTextsDoNot) {
  Fed fed;
  // The second block has a bad vendor and no "D:" or "S:" lines, so whatever the facts hold at the
  // end was either carried over from the first device or cleared by the second "T:" line.
  fed.lines(
      "T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  4 Spd=480  MxCh= 0\n"
      "D:  Ver= 2.00 Cls=00(>ifc ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1\n"
      "P:  Vendor=1058 ProdID=0748 Rev=10.10\n"
      "S:  Manufacturer=WD\n"
      "S:  Product=Disk\n"
      "S:  SerialNumber=ABC\n"
      "T:  Bus=01 Lev=01 Prnt=01 Port=01 Cnt=02 Dev#=  5 Spd=12   MxCh= 0\n"
      "P:  Vendor=zz ProdID=0001 Rev=1.00\n");
  const auto& f = fed.parser.facts();
  EXPECT_EQ(f.dev, 5);
  EXPECT_EQ(f.speed, 12);
  EXPECT_EQ(f.vendor_id, 0x1058u);   // "zz" is no number: the parse stops there
  EXPECT_EQ(f.product_id, 0x0748u);
  // The release stands behind the vendor on the same line, so the parse never reaches it and the
  // field stays as the "T:" line cleared it.
  EXPECT_STREQ(f.release, "");
  EXPECT_STREQ(f.manufacturer, "");
  EXPECT_STREQ(f.product, "");
  EXPECT_STREQ(f.serial, "");
  EXPECT_STREQ(f.version, "");
}

TEST(UsbListParser, DescriptionLines) {
  // Each case holds the "S:" lines of one device and the three texts they must leave. A name
  // without an equals sign gives a fixed default for product and manufacturer. Other cases cover
  // the line end, which must not turn into an underscore, and the cut at 63 characters.
  struct Case {
    std::string lines;
    std::string manufacturer, product, serial;
  } const cases[] = {
      {"S:  Manufacturer=ACME Corp.\r\n", "ACME_Corp_", "", ""},
      {"S:  Product\n", "", "External", ""},
      {"S:  Manufacturer\n", "Generic", "", ""},
      {"S:  SerialNumber=XYZ\nS:  SerialNumber\n", "", "", "XYZ"},  // without '=' nothing changes
      {"S:  SerialNumber=0123\n", "", "", "0123"},                    // not printable hex: kept
      {"S:  Product=a=b\n", "", "a_b", ""},                           // after the first '='
      // One line, several tests: the product test also sees this line.
      {"S:  Manufacturer=Product Co\n", "Product_Co", "Product_Co", ""},
      {"S:  Product=" + std::string(70, 'p') + "\n", "", std::string(63, 'p'), ""},
  };
  for (const auto& c : cases) {
    Fed fed;
    // The "T:" line opens a block, as in a real list; a new parser for each case keeps the texts
    // apart.
    fed.lines("T:  Bus=01\n" + c.lines);
    EXPECT_EQ(fed.parser.facts().manufacturer, c.manufacturer) << c.lines;
    EXPECT_EQ(fed.parser.facts().product, c.product) << c.lines;
    EXPECT_EQ(fed.parser.facts().serial, c.serial) << c.lines;
  }
  // Decoded before it is cut: 80 hexadecimal digits are 40 characters.
  std::string hex;
  // Cut to 63 characters first, the digits would hold only 31 whole pairs, so the 40 letters
  // expected below prove the order of the two steps.
  for (int i = 0; i < 40; ++i) hex += "41";
  Fed fed;
  fed.lines("S:  SerialNumber=" + hex + "\n");
  EXPECT_EQ(std::string(fed.parser.facts().serial), std::string(40, 'A'));
}

TEST(UsbListParser, StorageMarkAndActiveInterfaces) {
  // Two things must meet for an attempt: a line that carries the storage mark, in this block and
  // of whatever kind, and an active interface line at or after it. That is why an inactive storage
  // interface alone gives 0 but gives 1 once an active HID interface follows.
  struct Case {
    const char* name;
    std::string lines;
    int attempts;
  } const cases[] = {
      {"storage interface", "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n", 1},
      {"other class", "I:* If#= 0 Alt= 0 #EPs= 1 Cls=03(HID  ) Sub=00 Prot=00 Driver=usbhid\n", 0},
      {"inactive storage alone", "I:  If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n", 0},
      {"inactive storage, then active HID",
       "I:  If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n"
       "I:* If#= 1 Alt= 0 #EPs= 1 Cls=03(HID  ) Sub=00 Prot=00 Driver=usbhid\n",
       1},
      {"device class storage", "D:  Ver= 2.00 Cls=08(stor.) Sub=06 Prot=50 MxPS=64 #Cfgs=  1\n"
                               "I:* If#= 0 Alt= 0 #EPs= 1 Cls=03(HID  ) Sub=00 Prot=00 Driver=usbhid\n", 1},
      {"mark after the last interface, cleared by the next block",
       "I:* If#= 0 Alt= 0 #EPs= 1 Cls=03(HID  ) Sub=00 Prot=00 Driver=usbhid\n"
       "E:  stray 08(stor.)\n"
       "T:  Bus=01 Lev=01 Prnt=01 Port=01 Cnt=02 Dev#=  6 Spd=480  MxCh= 0\n"
       "I:* If#= 0 Alt= 0 #EPs= 1 Cls=03(HID  ) Sub=00 Prot=00 Driver=usbhid\n",
       0},
      // The parser never uses the mark up by itself: the consumer decides.
      {"mark stays for the consumer",
       "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n"
       "I:* If#= 1 Alt= 0 #EPs= 1 Cls=03(HID  ) Sub=00 Prot=00 Driver=usbhid\n",
       2},
  };
  for (const auto& c : cases) {
    Fed fed;
    // The "T:" line starts every case with the mark cleared, and the lines of the case then play
    // one device.
    fed.lines("T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  5 Spd=480  MxCh= 0\n" + c.lines);
    EXPECT_EQ(fed.attempts(), c.attempts) << c.name;
  }
  Fed fed;
  fed.lines("I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n");
  // This is the step left to the consumer. Without it the HID line below would report a second
  // attempt, as in the last case above.
  fed.parser.clear_storage_mark();
  fed.lines("I:* If#= 1 Alt= 0 #EPs= 1 Cls=03(HID  ) Sub=00 Prot=00 Driver=usbhid\n");
  EXPECT_EQ(fed.attempts(), 1);
}

TEST(UsbListParser, AWrongLineStartChangesNothing) {
  Fed fed;
  // The last three lines hold a known tag, but not at their start. The tag in the middle of the
  // "X:" line is enough to clear the texts, yet its numbers are not read, so the bus stays 3 and
  // not 7.
  fed.lines(
      "T:  Bus=03 Lev=01 Prnt=01 Port=02 Cnt=01 Dev#=  9 Spd=480  MxCh= 0\n"
      "P:  Vendor=1234 ProdID=5678 Rev= 1.00\n"
      "D:  Ver= 2.00 Cls=00(>ifc ) Sub=00\n"
      "X: T:  Bus=07\n"
      "XP:  Vendor=9999 ProdID=9999 Rev=9.99\n"
      " D:  Ver= 9.99 Cls=00\n");
  const auto& f = fed.parser.facts();
  EXPECT_EQ(f.bus, 3);
  EXPECT_EQ(f.vendor_id, 0x1234u);
  EXPECT_STREQ(f.release, "");        // cleared by the "T:" inside the stray line
  // Cleared together with the release; the "D:" line behind a blank does not fill it again.
  EXPECT_STREQ(f.version, "");
}

// ---- host entries of an interface directory ------------------------------------------

// ---- block counts of the partition list ------------------------------------------

// The table, the report and the probe threshold all read the one size.
TEST(PartitionList, NegativeCountGivesTheDiskNoSize) {
  quarn::test::Fixture fx;
  reset_table();
  // The row matches the device name, so the lookup does find it and only the count of -1 is
  // refused. Taken as an unsigned number it would be an enormous size.
  fx.write("/proc/partitions", "major minor  #blocks  name\n\n   8       16         -1 sdb\n");
  char name[] = "sdb";
  dc::store_block_device(stor_info[0], name);
  EXPECT_EQ(stor_info[0].total_size, 0u);
  EXPECT_STREQ(stor_info[0].str_size, "");
  // This test has no table fixture, so it clears the global table itself before and after use.
  reset_table();
}

// The list's rows give the words a PartitionWords fed every line holds after
// it: words a short line does not reach are the earlier rows', however many
// short lines follow, and a word too long for its field is cut there.
TEST(PartitionList, RowsCarryWhatEachLineDoesNotReach) {
  // Short rows, an empty row and a row of blanks stand between full ones, so carried words must
  // survive several lines. The row of nines has 315 characters with its newline and is read as
  // pieces of 255 and 60; the second piece starts inside the number, so its words fall into other
  // columns.
  const std::vector<std::string> lines = {
      "major minor  #blocks  name", "", "   8       16  1953514584 sdb", "   8       17 2048",
      "   8", " \t ", "   8       18      4096 " + std::string(40, 'n'), "8 19 77 sdb3 extra words",
      "259 0 " + std::string(300, '9') + " nvme0n1", "   8       20",  "   8       21   12 sdb5",
  };
  std::string text;
  // The newline at the very end matters too: the loop below adds 1 to what find returns, and a
  // failed search would wrap round to 0 and send the position back to the start.
  for (const auto& line : lines) text += line + "\n";
  quarn::test::Fixture fx;
  fx.write("/proc/partitions", text);
  // Built only after the file is in place, as ok() is asked before the first row is read.
  dc::PartitionList list;
  ASSERT_TRUE(list.ok());
  // Declared outside the loop on purpose: words that a piece does not reach must keep the values
  // of earlier pieces.
  dc::PartitionWords expected;
  char piece[dc::kPartitionLineLen];
  std::size_t rows = 0;
  for (std::size_t at = 0; at < text.size(); ++rows) {
    // The reference is fed the same pieces of at most 255 characters.
    const std::size_t end = std::min({text.find('\n', at) + 1, at + dc::kPartitionLineLen - 1, text.size()});
    std::snprintf(piece, sizeof piece, "%s", text.substr(at, end - at).c_str());
    at = end;
    dc::parse_partition_words(piece, expected);
    dc::PartitionRow row;
    // List and reference advance together, one row for one piece. The test stops at the first
    // missing row, as comparing the words of a row that was not read would mean nothing.
    ASSERT_TRUE(list.next(row)) << rows;
    EXPECT_EQ(row.blocks, quarn::text::field_text(expected.blocks)) << rows;
    EXPECT_EQ(row.name, quarn::text::field_text(expected.name)) << rows;
  }
  dc::PartitionRow row;
  EXPECT_FALSE(list.next(row));
  // next() gives false at the end as well as on a read error; failed() tells the two apart.
  EXPECT_FALSE(list.failed());
  // Eleven lines make twelve rows.
  EXPECT_GT(rows, lines.size());  // the long line came in pieces
}

TEST(BlockDir, HostEntriesAreTheNamesThatHostPercentDBuilds) {
  // A name counts only if it is exactly what the format would write for a number from 2 to 1023.
  // So host05 is refused, as %d writes no leading zero, and so are names with letters behind the
  // number.
  struct Case {
    const char* name;
    std::optional<int> host;
  } const cases[] = {
      {"host2", 2},      {"host1023", 1023}, {"host1", std::nullopt}, {"host1024", std::nullopt},
      {"host05", std::nullopt}, {"host", std::nullopt}, {"hostx", std::nullopt}, {"target4:0:0", std::nullopt},
      {"host4a", std::nullopt}, {"power", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dc::parse_host_entry(c.name), c.host) << c.name;
}

// ---- per-host files of the storage driver's directory --------------------------------------

TEST(UsbStorageHosts, EntriesAreTheNamesThatPercentDBuildsForHostsFourTo1023) {
  // Names such as "+4", "04" and "4 " would pass a lenient conversion as 4, but none of them is
  // how %d spells it. Numbers below 4 or above 1023 are refused although they are spelled well.
  struct Case {
    const char* name;
    std::optional<int> host;
  } const cases[] = {
      {"4", 4},  {"17", 17}, {"1023", 1023}, {"3", std::nullopt}, {"0", std::nullopt}, {"1024", std::nullopt},
      {"04", std::nullopt}, {"+4", std::nullopt}, {"-4", std::nullopt}, {"4 ", std::nullopt}, {"4a", std::nullopt},
      {"00004", std::nullopt}, {"99999", std::nullopt}, {"", std::nullopt}, {".", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dc::parse_usb_storage_entry(c.name), c.host) << c.name;
}

// ---- which record a listed device belongs to ----------------------------------------------

TEST(RecordMatch, SerialAnywhereBeforeProductAndEachTwinItsOwnRecord) {
  // Fills one record of the table; the row's position is the record's index.
  struct Row {
    const char* product;
    const char* serial;
  };
  struct Device {
    const char* serial;
    const char* product;
    // Tells the listed devices apart. Two entries with the same block are interfaces of one device
    // and may share its record.
    int block;
    // Index of the record that must be chosen, or -1 if none fits.
    int expected;
  };
  // An empty serial and the text None both count as having no serial. In the case with five
  // devices, X1 and X2 take the records without a serial, 2 and 3; X3 and X4 take the free ones
  // left, 0 and 1; X5 finds all claimed and gets the first, 0. A record whose serial belongs to a
  // listed device is never given away by product, so Z gets -1.
  struct Case {
    const char* name;
    std::vector<Row> table;
    std::vector<Device> devices;
  } const cases[] = {
      {"serial at a higher index beats product at a lower one",
       {{"P", "OTHER"}, {"Q", "X"}, {"R", "S1"}},
       {{"S1", "P", 1, 2}}},
      {"serial-less twins go to two records",
       {{"P", "None"}, {"P", "None"}},
       {{"", "P", 1, 0}, {"", "P", 2, 1}}},
      {"four twins with serials keep their own",
       {{"P", "A"}, {"P", "B"}, {"P", "C"}, {"P", "D"}},
       {{"C", "P", 1, 2}, {"A", "P", 2, 0}, {"D", "P", 3, 3}, {"B", "P", 4, 1}}},
      {"all taken: the first of that product",
       {{"P", ""}, {"P", ""}},
       {{"", "P", 1, 0}, {"", "P", 2, 1}, {"", "P", 3, 0}}},
      {"a device's further interface keeps its record",
       {{"P", ""}, {"P", ""}},
       {{"", "P", 1, 0}, {"", "P", 2, 1}, {"", "P", 2, 1}}},
      {"empty texts never match",
       {{"", ""}},
       {{"", "", 1, -1}}},
      {"a record another device names by serial is never taken by product",
       {{"P", "A"}, {"P", "B"}},
       {{"A", "P", 1, 0}, {"B", "P", 2, 1}, {"Z", "P", 3, -1}}},
      {"whether that device comes before or after",
       {{"P", "A"}, {"P", "None"}},
       {{"", "P", 1, 1}, {"A", "P", 2, 0}}},
      {"a free record without a serial first, then any free one, then the first",
       {{"P", "S1"}, {"P", "S2"}, {"P", ""}, {"P", "None"}},
       {{"X1", "P", 1, 2}, {"X2", "P", 2, 3}, {"X3", "P", 3, 0}, {"X4", "P", 4, 1}, {"X5", "P", 5, 0}}},
      {"unknown serial falls back to the product",
       {{"Q", "Z"}, {"P", "Y"}},
       {{"NOPE", "P", 1, 1}, {"NOPE", "R", 2, -1}}},
  };
  for (const auto& c : cases) {
    reset_table();
    for (std::size_t i = 0; i < c.table.size(); ++i) {
      std::strcpy(stor_info[i].product, c.table[i].product);
      std::strcpy(stor_info[i].serial_num, c.table[i].serial);
    }
    dc::RecordClaims claims;
    dc::SerialClaims serials;
    // All serials are noted before any device is matched, so that a device early in the list
    // cannot take by product a record that a later one names by serial.
    for (const auto& d : c.devices) serials.note(stor_info, d.serial);
    for (const auto& d : c.devices) {
      const int i = dc::find_record(stor_info, d.serial, d.product, claims, serials, d.block);
      EXPECT_EQ(i, d.expected) << c.name << " / device " << d.serial << d.product << d.block;
      // The claim must follow each match at once, because the next search depends on it: without
      // it serial-less twins would both get record 0. It is also called with -1 when no record was
      // found.
      claims.claim(i, d.block);
    }
  }
  reset_table();
}

}  // namespace
