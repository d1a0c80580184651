// The pieces of quarn that need no appliance: option parsing, JSON text,
// path arithmetic of the capture, and the two views of a device table.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture.h"
#include "errors.h"
#include "columns.h"
#include "command_options.h"
#include "json.h"
#include "monitor_diff.h"
#include "monitor_loop.h"
#include "text_cells.h"
#include "uevent.h"
#include "usb_location.h"
#include "options.h"
#include "output.h"
#include "records.h"

namespace {

using namespace quarn::cli;

// Each byte that cannot belong to a well-formed sequence gets its own replacement character, so
// the four bytes of the value above U+10FFFF give four of them, not one. A good byte after a
// broken start survives, as the "(" does.
TEST(ValidUtf8, KeepsWellFormedTextAndReplacesEachStrayByteAsTheReportDoes) {
  const std::string fffd = "\xef\xbf\xbd";
  struct Case {
    // std::string rather than a C string, so that a case can carry a NUL inside its text.
    std::string in;
    std::string out;
  } const cases[] = {
      {"plain", "plain"},
      {std::string("nul\0x", 5), std::string("nul\0x", 5)},  // JSON escapes it; nothing is lost
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xbe", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xbe"},
      {"\xff", fffd},
      {"\xc3", fffd},                                  // a sequence cut at the end
      {"\xc0\xaf", fffd + fffd},                       // overlong '/'
      {"\xed\xa0\x80", fffd + fffd + fffd},            // a surrogate
      {"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xc3(", fffd + "("},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_utf8(c.in), c.out) << c.in;
}

// The hint is ISO 8859-1 on the drive: quarn shows the characters the report
// shows, not the replacement character a UTF-8 reading would give.
TEST(Records, HintIsReadAsIso8859_1LikeTheReport) {
  std::vector<DeviceRecord> table(1);
  // Zeroing ends every text written below and leaves the remaining fields empty.
  std::memset(table.data(), 0, sizeof(DeviceRecord));
  std::strcpy(table[0].map_dev, "sdb");
  std::strcpy(table[0].password_hint, "caf\xe9 \xff!");
  const std::vector<Disk> disks = disks_of(table);
  ASSERT_EQ(disks.size(), 1u);
  // Latin-1 codes from 0x80 up become two UTF-8 bytes: 0xe9 splits into 0xc3 0xa9, and 0xff into
  // 0xc3 0xbf. ASCII passes unchanged.
  EXPECT_EQ(disks[0].password_hint, "caf\xc3\xa9 \xc3\xbf!");
  EXPECT_EQ(latin1_to_utf8("plain"), "plain");
}

// The spelling "unknow", without a final n, is the literal text that counts as unknown here. Bytes
// that are not UTF-8 do not make a value unknown: they are replaced and the text is kept.
TEST(TextOrNull, TrimsAndSpellsEveryUnknownAsNull) {
  EXPECT_EQ(text_or_null(" 2.10"), Json("2.10"));
  EXPECT_EQ(text_or_null("a\xff"), Json("a\xef\xbf\xbd"));
  for (const char* unknown : {"", "   ", "unknow", "N/A"}) EXPECT_TRUE(text_or_null(unknown).is_null()) << unknown;
  // Searching for the escaped value instead of comparing the whole dump leaves its spacing and
  // indentation out of the test.
  EXPECT_NE(dump(Json{{"s", std::string("\x01\"")}}).find(R"("\u0001\"")"), std::string::npos);
}

TEST(CapturePaths, NormalizeAndRelativeLinks) {
  EXPECT_EQ(normalize_path("/a/./b/../c"), "/a/c");
  // A ".." at the root stays at the root, so a normalized path cannot climb above it.
  EXPECT_EQ(normalize_path("/../../x"), "/x");
  EXPECT_EQ(normalize_path("/"), "/");
  EXPECT_EQ(normalize_path("//sys//class/"), "/sys/class");
  // The first argument is the directory that holds the link, not the link itself. Only /sys is
  // shared, so two steps climb out of class/scsi_host before the rest of the target follows.
  EXPECT_EQ(relative_link("/sys/class/scsi_host", "/sys/devices/pci/host4/scsi_host/host4"),
            "../../devices/pci/host4/scsi_host/host4");
  // The target is an ancestor of the directory: nothing remains to descend into, and the result is
  // climbing steps alone.
  EXPECT_EQ(relative_link("/a/b/host4/scsi_host/host4", "/a/b/host4"), "../..");
  EXPECT_EQ(relative_link("/etc", "/proc/self/mounts"), "../proc/self/mounts");
  EXPECT_EQ(relative_link("/", "/x"), "x");
  // The same place gives "." because a symbolic link cannot have an empty target.
  EXPECT_EQ(relative_link("/a", "/a"), ".");
}

std::vector<std::string> args(std::initializer_list<const char*> list) {
  return std::vector<std::string>(list.begin(), list.end());
}

// The second member says whether the option takes a value: "root" does, "debug" is a plain flag.
constexpr OptionDef kDefs[] = {{"root", true}, {"debug", false}};

TEST(Options, ValuesFlagsAndPositionals) {
  // "--" ends the options, so the second "--root" is a positional and does not count as a repeated
  // option.
  const auto a = args({"--root", "/r", "--debug", "x", "--", "--root"});
  const Options o("scan", a, kDefs);
  EXPECT_EQ(o.value("root"), "/r");
  EXPECT_TRUE(o.flag("debug"));
  EXPECT_EQ(o.positionals(), args({"x", "--root"}));
  // Only the first "=" separates name from value; later ones belong to the value.
  const auto b = args({"--root=/with=equals", "-h"});
  const Options p("scan", b, kDefs);
  EXPECT_EQ(p.value("root"), "/with=equals");
  // -h sets "help" although kDefs does not declare it.
  EXPECT_TRUE(p.flag("help"));
  EXPECT_FALSE(p.flag("debug"));
  EXPECT_EQ(p.value("missing"), std::nullopt);
}

TEST(Options, ShortFormsBundlesAndSynonyms) {
  // The third member is the short letter, with 0 for none. The fourth names the option under which
  // the value is stored, so --from is read back as "root".
  constexpr OptionDef defs[] = {kRootOption, {"noheadings", false, 'n'}, {"bytes", false, 'b'},
                                {"output", true, 'o'}, {"from", true, 0, "root"}};
  // Flags may share one dash, and an option's value may follow its letter directly: "-oNAME,SIZE"
  // is -o with "NAME,SIZE".
  const auto a = args({"-nb", "-oNAME,SIZE", "-r", "/r"});
  const Options o("scan", a, defs);
  EXPECT_TRUE(o.flag("noheadings"));
  EXPECT_TRUE(o.flag("bytes"));
  EXPECT_EQ(o.value("output"), "NAME,SIZE");
  EXPECT_EQ(o.value("root"), "/r");
  const auto b = args({"--from", "/old", "-o", "-"});
  const Options p("snapshot", b, defs);
  EXPECT_EQ(p.value("root"), "/old");
  EXPECT_EQ(p.value("output"), "-");  // a lone '-' is a value, not an option
  // A value that starts with a dash is accepted after "=". As a separate word it would be taken
  // for an option, which the next test expects to be refused.
  const auto c = args({"--root=-odd"});
  EXPECT_EQ(Options("scan", c, defs).value("root"), "-odd");
  // Synonyms share one stored name, so giving both is a repetition even though the spellings
  // differ.
  const auto d = args({"--from", "/a", "--root", "/b"});
  EXPECT_THROW(Options("snapshot", d, defs), UsageError);  // the same option twice
}

TEST(Options, MistakesAreUsageErrorsOfTheCommand) {
  // In order: unknown long and short options, a missing value, a value given to a flag, a repeated
  // flag, a repeated value in two spellings, and an option standing where a value is due.
  for (const auto& bad : {args({"--nope"}), args({"-x"}), args({"--root"}), args({"--debug=1"}),
                          args({"--debug", "--debug"}), args({"--root", "a", "--root=b"}),
                          args({"--root", "--debug"}), args({"--root", "-h"})}) {
    // Caught by hand rather than with EXPECT_THROW, because the command carried by the exception
    // is checked too.
    try {
      Options o("unlock", bad, kDefs);
      ADD_FAILURE() << "accepted " << bad[0];
    } catch (const UsageError& e) {
      EXPECT_EQ(e.command(), "unlock");
    }
  }
  // An empty command line parses without error; what is missing is reported only when the command
  // asks for it.
  const auto none = args({});
  const Options o("unlock", none, kDefs);
  EXPECT_THROW(o.required("root"), UsageError);
  EXPECT_THROW(o.expect_positionals(1, "a directory"), UsageError);
}

TEST(TextCells, BlkidEscapesAndShellKeys) {
  EXPECT_EQ(blkid_escaped(R"(a"b\c)"), R"(a\"b\\c)");
  // Control characters print as a caret and the character 0x40 higher: tab is 0x09, and 0x49 is
  // "I".
  EXPECT_EQ(blkid_escaped("tab\there"), "tab^Ihere");
  EXPECT_EQ(blkid_escaped("\x7f"), "^?");
  // Bytes from 0x80 up print as "M-" and the byte less 0x80: 0xc3 gives 0x43, "C", and 0xa9 gives
  // 0x29, ")". If the remainder is a control character, the caret form follows, as in the next
  // check.
  EXPECT_EQ(blkid_escaped("caf\xc3\xa9"), "cafM-CM-)");
  EXPECT_EQ(blkid_escaped("\x9b"), "M-^[");
  // A colon cannot stand in a shell variable name.
  EXPECT_EQ(pair_key("VID:PID"), "VID_PID");
  // The escape byte becomes "?", so a terminal shows the rest of the sequence as text instead of
  // obeying it.
  EXPECT_EQ(printable("a\x1b[2J\xff"), "a?[2J\xef\xbf\xbd");
  // The limit counts characters, not bytes: two characters are kept here, which take three bytes.
  EXPECT_EQ(cut_to_width("\xc3\xa9t\xc3\xa9", 2), "\xc3\xa9t");
  // Each box-drawing character takes three bytes but one cell, so these ten bytes are six cells
  // wide.
  EXPECT_EQ(display_width("\xe2\x94\x94\xe2\x94\x80sdb1"), 6u);
}

TEST(Sizes, BinaryUnitsOrBytes) {
  // The input is in KiB: 976762584 / 1024 / 1024 is 931.5 GiB. TiB values keep two decimals, as
  // the next check shows.
  EXPECT_EQ(size_text(976762584, false), "931.5GiB");
  EXPECT_EQ(size_text(1953514584, false), "1.82TiB");
  EXPECT_EQ(size_text(512, false), "512.0KiB");
  EXPECT_EQ(size_text(976762584, true), "1000204886016");
}

TEST(UsbPlaces, SysfsNames) {
  const auto p = parse_usb_path("1-1.3");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->bus, 1);
  EXPECT_EQ(p->ports, (std::vector<int>{1, 3}));
  EXPECT_EQ(parse_usb_path("12-4")->ports, std::vector<int>{4});
  // Root hubs and interfaces (the names with a colon) also appear in sysfs but are not devices in
  // this sense. Port numbers start at 1, so "1-0" is refused as well.
  for (const char* not_a_device : {"usb1", "1-1:1.0", "1-", "-1", "1-1.", "1-0", "x-1", "1-1.x"})
    EXPECT_FALSE(parse_usb_path(not_a_device)) << not_a_device;
}

// A literal with its NULs, without the terminating one.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
  // The length comes from the array type. Building the string from the pointer alone would stop at
  // the first NUL and lose every field after the header.
  return std::string(text, N - 1);
}

TEST(Uevents, KernelMessagesParseAndUdevOnesDoNot) {
  // A kernel message is a header, action@devpath, followed by KEY=VALUE fields that each end in a
  // NUL.
  const std::string add = bytes("add@/devices/pci0000:00/usb1/1-1\0ACTION=add\0DEVPATH=/devices/pci0000:00/usb1/1-1\0"
                        "SUBSYSTEM=usb\0DEVNAME=bus/usb/001/002\0SEQNUM=1234\0");
  const auto e = parse_uevent(add);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->action, "add");
  EXPECT_EQ(e->devpath, "/devices/pci0000:00/usb1/1-1");
  EXPECT_EQ(e->subsystem, "usb");
  EXPECT_EQ(e->devname, "bus/usb/001/002");
  EXPECT_TRUE(concerns_disks(*e));
  const std::string udev = bytes("libudev\0\xfe\xed\xca\xfe");
  // Refused in turn: no "@" in udev's message or in a bare action, an empty action, a path without
  // a leading slash, and an ACTION field that contradicts the header.
  for (const std::string& bad : {udev, std::string("add"), std::string("@/x"), std::string("add@x"),
                                 bytes("add@/x\0ACTION=remove\0")})
    EXPECT_FALSE(parse_uevent(bad)) << bad;
  const std::string net = bytes("change@/devices/virtual/net/lo\0ACTION=change\0SUBSYSTEM=net\0");
  ASSERT_TRUE(parse_uevent(net));
  EXPECT_FALSE(concerns_disks(*parse_uevent(net)));
  // There is no ACTION field here; the header alone is enough to supply the action.
  const std::string block = bytes("remove@/devices/x/block/sdb\0SUBSYSTEM=block\0");
  EXPECT_TRUE(concerns_disks(*parse_uevent(block)));
}

Disk disk(const char* dev, const char* serial, const char* lock) {
  Disk d;
  d.map_dev = dev;
  d.serial = serial;
  d.lock_state = lock;
  return d;
}

Share share(const char* dev, const char* path) {
  Share s;
  s.part_dev = dev;
  s.base_path = path;
  // The same size for every share, so that only a device name or a path can make two shares
  // differ.
  s.size_kib = 4;
  return s;
}

std::vector<std::string> lines(const std::vector<Change>& changes) {
  std::vector<std::string> out;
  for (const Change& c : changes) out.push_back(change_line(c));
  return out;
}

TEST(MonitorDiff, AddedRemovedLockMountsAndSleep) {
  Disk sdb = disk("sdb", "NAS1", "unlocked");
  sdb.shares = {share("sdb1", "/mnt/USB/USB1_b1"), share("sdb2", "")};
  Disk sdf = disk("sdf", "VL42", "locked");
  // The two disks of an enclosure share a serial: still two disks.
  const Disk sdd = disk("sdd", "TD1", "unsupported"), sde = disk("sde", "TD1", "unsupported");
  const std::vector<Disk> before{sdb, sdf, sdd, sde};

  // An emptied base path means unmounted and a newly filled one mounted; both share records stay
  // in the list.
  Disk sdb_after = sdb;
  sdb_after.shares = {share("sdb1", ""), share("sdb2", "/mnt/USB/USB1_b2")};
  sdb_after.sleep_timer = true;
  Disk sdf_after = sdf;
  sdf_after.lock_state = "unlocked";
  const Disk sdg = disk("sdg", "CAM", "unsupported");
  const std::vector<Disk> after{sdb_after, sdf_after, sdd, sdg};

  // Removed disks come first, then the changes of disks present in both passes, then added disks.
  // The order is part of what is compared.
  EXPECT_EQ(lines(diff_passes(before, after)),
            (std::vector<std::string>{"removed sde (TD1)", "unmounted sdb1 from /mnt/USB/USB1_b1 on sdb (NAS1)",
                                      "mounted sdb2 at /mnt/USB/USB1_b2 on sdb (NAS1)", "sleep_timer sdb (NAS1): no -> yes",
                                      "lock_state sdf (VL42): locked -> unlocked", "added sdg (CAM)"}));
  EXPECT_TRUE(diff_passes(after, after).empty());
  // A disk that comes back under another kernel name is another disk.
  EXPECT_EQ(lines(diff_passes({sdf}, {disk("sdh", "VL42", "locked")})),
            (std::vector<std::string>{"removed sdf (VL42)", "added sdh (VL42)"}));
}

TEST(MonitorDiff, DocumentsCarryTheDiskAndTypedValues) {
  Disk sdf = disk("sdf", "VL42", "locked");
  Disk now = sdf;
  now.lock_state = "unlocked";
  now.sleep_timer = true;
  const auto changes = diff_passes({sdf}, {now});
  ASSERT_EQ(changes.size(), 2u);
  const Json lock = change_json(changes[0]);
  EXPECT_EQ(lock["schema_version"], kSchemaVersion);
  EXPECT_EQ(lock["change"], "lock_state");
  EXPECT_EQ(lock["disk"]["serial"], "VL42");
  EXPECT_EQ(lock["before"], "locked");
  EXPECT_EQ(lock["after"], "unlocked");
  const Json sleep = change_json(changes[1]);
  // The document carries a JSON boolean where the text line says "no" or "yes".
  EXPECT_EQ(sleep["before"], false);
  EXPECT_EQ(sleep["after"], true);
}

// Plays a script of wake-ups and passes to the loop.
class ScriptedIo : public MonitorIo {
 public:
  std::vector<Wake> wakes;
  // Must hold one pass for every call the loop will make: pass() takes the front without checking
  // for an empty list.
  std::vector<Pass> passes;
  std::vector<std::optional<std::chrono::milliseconds>> timeouts;
  std::vector<std::string> said;

  Wake wait(std::optional<std::chrono::milliseconds> timeout) override {
    // Recorded before the check for an empty script, so the final wait that answers stop is
    // counted too.
    timeouts.push_back(timeout);
    if (wakes.empty()) return Wake::stop;
    const Wake w = wakes.front();
    wakes.erase(wakes.begin());
    return w;
  }
  Pass pass() override {
    Pass p = passes.front();
    passes.erase(passes.begin());
    return p;
  }
  void ready(const Pass& first) override { said.push_back("ready " + std::to_string(first.disks.size())); }
  void changed(const std::vector<Disk>& before, const Pass& after) override {
    for (const std::string& l : lines(diff_passes(before, after.disks))) said.push_back(l);
  }
  void failed(const Pass& p) override { said.push_back("failed " + p.errors.at(0)); }
};

TEST(MonitorLoop, OnePassPerSettledBurstComparedWithTheLastGoodOne) {
  using W = MonitorIo::Wake;
  using namespace std::chrono_literals;
  ScriptedIo io;
  const Disk a = disk("sdb", "A", "unlocked"), b = disk("sdc", "B", "locked");
  MonitorIo::Pass broken;
  broken.ok = false;
  broken.errors = {"crashed"};
  // Only settled bursts use up a pass after the first. The last one is compared with {a, b}, the
  // last good pass, and not with the broken one, so only the removal of sdb is told.
  io.passes = {{true, {a}, {}}, {true, {a, b}, {}}, broken, {true, {b}, {}}};
  // A quiet wake-up without events runs no pass.
  io.wakes = {W::quiet, W::event, W::event, W::event, W::quiet, W::event, W::quiet, W::event, W::quiet};
  monitor_loop(io, 250ms);
  EXPECT_EQ(io.said, (std::vector<std::string>{"ready 1", "added sdc (B)", "failed crashed", "removed sdb (A)"}));
  EXPECT_TRUE(io.passes.empty());
  // Waiting without a pending burst has no deadline; with one, the settle time.
  EXPECT_EQ(io.timeouts[0], std::nullopt);
  // Entry 2 is the wait right after the first event, when a burst is pending.
  EXPECT_EQ(io.timeouts[2], std::optional(250ms));
  // Nine scripted wake-ups and the final wait that stops the loop.
  EXPECT_EQ(io.timeouts.size(), 10u);
}

// usb-storage waits before it scans a new device: a pass in that second sees
// the host without its disk. The change is told once the disk is there, and a
// host that never gets one is told after a bounded number of passes, once.
TEST(MonitorLoop, ADiskStillArrivingIsWaitedForAndToldOnce) {
  using W = MonitorIo::Wake;
  using namespace std::chrono_literals;
  const Disk a = disk("sdb", "A", "unlocked");
  // A host without a block device: the device name is empty, and the host number ties it to the
  // disk that arrives later.
  Disk arriving = disk("", "C", "unknow");
  arriving.host_no = 7;
  Disk arrived = disk("sdc", "C", "unlocked");
  arrived.host_no = 7;
  {
    ScriptedIo io;
    // The first pass is the starting state. The next two still lack the disk and are held back,
    // and the fourth is compared with the first, which gives a single "added" line.
    io.passes = {{true, {a}, {}}, {true, {a, arriving}, {}}, {true, {a, arriving}, {}}, {true, {a, arrived}, {}}};
    io.wakes = {W::event, W::quiet, W::quiet, W::quiet};
    monitor_loop(io, 100ms);
    EXPECT_EQ(io.said, (std::vector<std::string>{"ready 1", "added sdc (C)"}));
    EXPECT_TRUE(io.passes.empty());
    // Each retake waits for the settle interval again.
    EXPECT_EQ(io.timeouts[2], std::optional(100ms));
    EXPECT_EQ(io.timeouts[3], std::optional(100ms));
  }
  {
    ScriptedIo io;
    io.passes.push_back({true, {a}, {}});
    // The inclusive bound gives one pass that first sees the empty host and then kArrivalPasses
    // retakes. If the loop gave up sooner, passes would be left over and the last check would
    // fail.
    for (int k = 0; k <= kArrivalPasses; ++k) io.passes.push_back({true, {a, arriving}, {}});
    io.passes.push_back({true, {a, arriving}, {}});
    io.wakes.push_back(W::event);
    for (int k = 0; k <= kArrivalPasses; ++k) io.wakes.push_back(W::quiet);
    // A later burst with the host still empty is told at once (nothing changed).
    io.wakes.push_back(W::event);
    io.wakes.push_back(W::quiet);
    monitor_loop(io, 100ms);
    EXPECT_EQ(io.said, (std::vector<std::string>{"ready 1", "added (no block device) (C)"}));
    EXPECT_TRUE(io.passes.empty());
  }
}

// A file that cannot be opened yields an empty string, which the caller has to check for.
std::string file_text(const std::string& name) {
  std::ifstream in(std::string(QUARN_TOOLS_SHARE_DIR) + "/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What man shows as "--root" the page writes "\-\-root".
std::string roff(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

TEST(Documentation, ManPageAndCompletionKnowEveryCommandOptionAndColumn) {
  const std::string man = file_text("quarn.1");
  const std::string completion = file_text("quarn.bash-completion");
  ASSERT_FALSE(man.empty());
  ASSERT_FALSE(completion.empty());
  for (std::string_view command : kCommands) {
    EXPECT_NE(man.find(".B " + roff(command)), std::string::npos) << command;
    // The completion's word list for this command: the options="..." line
    // after the case label that names it.
    std::string list;
    std::istringstream lines(completion);
    std::string label;
    // label trails line by one. It is set in the loop's increment, so it also advances when the
    // body continues early.
    for (std::string line; std::getline(lines, line); label = line) {
      const auto quote = line.find("options=\"");
      if (quote == std::string::npos || label.empty() || label.back() != ')') continue;
      // Drops the indentation and the closing parenthesis, leaving names separated by "|": "
      // a|b)" has size 6 and starts at 2, so 3 characters remain, "a|b".
      std::istringstream names(label.substr(label.find_first_not_of(' '), label.size() - 1 - label.find_first_not_of(' ')));
      for (std::string name; std::getline(names, name, '|');) {
        // 9 is the length of options=" and the blanks added at both ends let the search below
        // match whole words, so a longer option cannot stand in for a shorter one.
        if (name == command) list = " " + line.substr(quote + 9, line.rfind('"') - quote - 9) + " ";
      }
    }
    ASSERT_FALSE(list.empty()) << command;
    for (const std::string& option : option_spellings(options_of(command))) {
      EXPECT_NE(man.find(roff(option)), std::string::npos) << command << " " << option;
      EXPECT_NE(list.find(" " + option + " "), std::string::npos) << command << " " << option;
    }
  }
  for (const Column& c : all_columns()) {
    // The name and its meaning must stand on consecutive lines of the page, worded exactly as in
    // the column table.
    EXPECT_NE(man.find(".B " + roff(c.name) + "\n" + roff(c.meaning)), std::string::npos) << c.name;
    EXPECT_NE(completion.find(std::string(c.name)), std::string::npos) << c.name;
  }
}

class Views : public ::testing::Test {
 protected:
  void SetUp() override {
    table_.resize(MAX_USB_DEVICES);
    std::memset(table_.data(), 0, table_.size() * sizeof(DeviceRecord));
    // Not the first record, so that a position in the table can be told from a position in the
    // list of disks.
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
  // The index is the record's place in the table, and a share's entry is likewise its place among
  // the partitions; neither is renumbered when empty ones are skipped.
  EXPECT_EQ(disks[0].index, 3);
  ASSERT_EQ(disks[0].shares.size(), 1u);
  EXPECT_EQ(disks[0].shares[0].entry, 2);
  const Json doc = Json::parse(format_json(disks, Context{"scan", "/r", std::nullopt, {}, {}}));
  const Json& d = doc["disks"][0];
  EXPECT_EQ(d["vendor_id"], 0x2672);
  EXPECT_EQ(d["vendor_id_hex"], "2672");
  // Padded to four digits: 0xa becomes "000a".
  EXPECT_EQ(d["product_id_hex"], "000a");
  EXPECT_EQ(d["usb_version"], "3.00");
  EXPECT_TRUE(d["usb_speed"].is_null());
  EXPECT_TRUE(doc["report"].is_null());
  ViewOptions view;
  view.columns = {"NAME", "SHARE", "NOTE"};
  const std::string table = format_table(disks, view);
  EXPECT_NE(table.find("camera"), std::string::npos);
  EXPECT_NE(table.find("\u2514\u2500sdb2  Photos-2"), std::string::npos) << table;
}

TEST_F(Views, NeverShowThePassword) {
  const auto disks = disks_of(table_);
  ViewOptions every;
  // Asks for every known column, so a column added later that showed the password would fail here.
  for (const Column& c : all_columns()) every.columns.emplace_back(c.name);
  for (const std::string& out : {format_json(disks, Context{"scan", "", std::nullopt, {}, {}}),
                                 format_table(disks, every), format_pairs(disks, every), format_tree(disks, every)}) {
    EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
    // Not even the field's name may appear, which would hint at a value left out.
    EXPECT_EQ(out.find("passwd"), std::string::npos) << out;
  }
}

TEST_F(Views, TableFitsItsWidthByCuttingFreeTextOnly) {
  DeviceRecord& r = table_[3];
  // This name and the maker's are 40 characters each and the serial is 16: 96 in all, so a width
  // of 60 forces a cut.
  std::strcpy(r.product, "A_Rather_Long_Model_Name_Of_Forty_Chars_");
  std::strcpy(r.manufacturer, "Some_Maker_With_A_Name_Just_As_Long_____");
  std::strcpy(r.serial_num, "SERIAL0123456789");
  ViewOptions view;
  view.columns = {"NAME", "SIZE", "VENDOR", "MODEL", "SERIAL"};
  view.width = 60;
  const std::string table = format_table(disks_of(table_), view);
  std::size_t start = 0;
  // Measures every line in cells, not bytes, since the tree marks take three bytes for one cell.
  for (std::size_t end; (end = table.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(display_width(table.substr(start, end - start)), 60u) << table;
  EXPECT_NE(table.find("SERIAL0123456789"), std::string::npos) << table;  // ids are never cut
  // The "~" marks where text was cut.
  EXPECT_NE(table.find("A_Rather_Lo~"), std::string::npos) << table;
  view.headings = false;
  EXPECT_EQ(format_table(disks_of(table_), view).find("NAME"), std::string::npos);
}

TEST_F(Views, FieldsWithoutTerminatorStopAtTheirWidth) {
  DeviceRecord& r = table_[0];
  std::memset(r.map_dev, 'x', sizeof r.map_dev);  // no NUL: map_dev runs into serial_num
  std::memset(r.serial_num, 'y', sizeof r.serial_num);
  const auto disks = disks_of(table_);
  // The record filled here and the one from SetUp. Record 0 comes first in the list.
  ASSERT_EQ(disks.size(), 2u);
  EXPECT_EQ(disks[0].map_dev, std::string(sizeof r.map_dev, 'x'));
  EXPECT_EQ(disks[0].serial, std::string(sizeof r.serial_num, 'y'));
}

}  // namespace
