/*
 * Runs the platform layer against real descriptors, files and child processes, and checks both the
 * answers and what is left in the caller's buffers. The reader tests mostly fill a pipe and close
 * its write end before reading, so that the end of the input arrives instead of a wait. Tests of
 * files and tools set up a Fixture first, then pass absolute paths that are looked up beneath the
 * fixture's root. The Root tests drive QUARN_SYSROOT by hand; it belongs to the whole process, so
 * they unset it before they finish.
 */
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/attributes.h"
#include "platform/device_arg.h"
#include "platform/dir.h"
#include "platform/files.h"
#include "platform/mounts.h"
#include "platform/process.h"
#include "platform/scsi_paths.h"
#include "platform/root.h"
#include "support/fixture.h"

namespace {

namespace pf = quarn::platform;
using quarn::test::Fixture;

// Sends the text through a pipe and collects what next_piece gives until it gives nothing. The
// whole text is written before anyone reads, so it has to fit in the pipe's own buffer or the
// write would block for good; the longest case here is 5001 bytes.
std::vector<std::string> pieces(const std::string& text, std::size_t n) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fds[1]);
  pf::LineReader reader(fds[0]);
  // One byte more than n, for the NUL after the piece.
  std::vector<char> buf(n + 1);
  // Strings of their own, because each piece is read into the same buf and the next read
  // overwrites it.
  std::vector<std::string> out;
  while (auto p = reader.next_piece(buf)) out.emplace_back(*p);
  ::close(fds[0]);
  return out;
}

TEST(Root, PrefixesOnlyWhenSetAndNonEmpty) {
  char out[64];
  ::unsetenv("QUARN_SYSROOT");
  ASSERT_TRUE(pf::resolve("/proc/partitions", out));
  EXPECT_STREQ(out, "/proc/partitions");
  ::setenv("QUARN_SYSROOT", "", 1);
  ASSERT_TRUE(pf::resolve("/proc/partitions", out));
  EXPECT_STREQ(out, "/proc/partitions");
  ::setenv("QUARN_SYSROOT", "/replay", 1);
  ASSERT_TRUE(pf::resolve("/proc/partitions", out));
  EXPECT_STREQ(out, "/replay/proc/partitions");
  // A relative path is the caller's own and gets no prefix, even with a root set.
  ASSERT_TRUE(pf::resolve("work/x.lock", out));
  EXPECT_STREQ(out, "work/x.lock");
  char small[20];
  EXPECT_FALSE(pf::resolve("/proc/partitions", small));  // 23 characters do not fit
  // A refusal leaves an empty string and not a cut path; small had no value before the call, so
  // resolve itself must have written the NUL.
  EXPECT_STREQ(small, "");
  // A root must be absolute; under any other nothing exists, and a tool is
  // never handed a path that could read as an option.
  struct Case {
    const char* root;
    // The root is joined as it stands: "/abs/" and "/dev/sdb" keep both slashes, which the system
    // reads as one.
    const char* resolved;  // nullptr: refused
  } const roots[] = {{"-c", nullptr}, {"rel", nullptr}, {"./x", nullptr}, {"/abs/", "/abs//dev/sdb"}};
  for (const auto& c : roots) {
    ::setenv("QUARN_SYSROOT", c.root, 1);
    // Old text in out shows that a refusal clears it; a caller that overlooks the result must not
    // go on with the path of an earlier call.
    std::strcpy(out, "stale");
    EXPECT_EQ(pf::resolve("/dev/sdb", out), c.resolved != nullptr) << c.root;
    EXPECT_STREQ(out, c.resolved ? c.resolved : "") << c.root;
    EXPECT_EQ(pf::device_tool_path(out, "sdb"), c.resolved != nullptr) << c.root;
    EXPECT_STREQ(out, c.resolved ? c.resolved : "") << c.root;
    ASSERT_TRUE(pf::resolve("work/x.lock", out)) << c.root;  // a caller's own path stays its own
    EXPECT_STREQ(out, "work/x.lock");
  }
  ::unsetenv("QUARN_SYSROOT");
}

// A scope reads the root once, at its outermost start; the next scope, and
// every resolve outside one, reads it again.
TEST(Root, AScopeReadsTheRootOnceAndTheNextReadsItAfresh) {
  char out[64];
  ::setenv("QUARN_SYSROOT", "/first", 1);
  {
    // The value is taken here, so the change to "/second" just below goes unseen until this scope
    // ends.
    const pf::RootScope call;
    ::setenv("QUARN_SYSROOT", "/second", 1);
    {
      // A nested scope joins the outer one: it neither reads the variable again nor, when it ends,
      // drops the root the outer scope holds.
      const pf::RootScope inner;
      ASSERT_TRUE(pf::resolve("/etc/x", out));
      EXPECT_STREQ(out, "/first/etc/x");
    }
    ASSERT_TRUE(pf::resolve("/etc/x", out));
    EXPECT_STREQ(out, "/first/etc/x");
  }
  ASSERT_TRUE(pf::resolve("/etc/x", out));
  EXPECT_STREQ(out, "/second/etc/x");
  ::setenv("QUARN_SYSROOT", "rel", 1);
  {
    // A refused root is held like a good one. Were it kept as "no root", the paths inside the
    // scope would fall through to the host's own files.
    const pf::RootScope call;
    EXPECT_FALSE(pf::resolve("/etc/x", out));
    EXPECT_FALSE(pf::device_tool_path(out, "sdb"));
  }
  ::unsetenv("QUARN_SYSROOT");
  {
    const pf::RootScope call;
    ASSERT_TRUE(pf::resolve("/etc/x", out));
    EXPECT_STREQ(out, "/etc/x");
  }
}

// A piece ends after its line feed or at n characters, whichever comes first. With n = 3, "abc\n"
// gives "abc" and then the line feed alone; with n = 4095, the 5000 x's give 4095 and then the
// other 905 with the line feed.
TEST(LineReader, PiecesOfAtMostNCharacters) {
  struct Case {
    std::string text;
    std::size_t n;
    std::vector<std::string> expected;
  } const cases[] = {
      {"ab\ncd\n", 127, {"ab\n", "cd\n"}},
      {"abcdef\n", 3, {"abc", "def", "\n"}},
      {"abc\n", 3, {"abc", "\n"}},
      {"last line without end", 127, {"last line without end"}},
      {"", 127, {}},
      {"\n\n", 4, {"\n", "\n"}},
      {std::string(5000, 'x') + "\n", 4095, {std::string(4095, 'x'), std::string(905, 'x') + "\n"}},
  };
  for (const auto& c : cases) EXPECT_EQ(pieces(c.text, c.n), c.expected) << c.text.substr(0, 20);
}

// The buffer holds 255 characters, so 45 a's and "cp\n" are left over from the first line.
// next_line discards them; given out as a piece, that tail would pass for a line of its own.
TEST(LineReader, WholeLinesDropTheRestOfALongLine) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string text = std::string(300, 'a') + "cp\n1240 next\n";
  ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fds[1]);
  pf::LineReader reader(fds[0]);
  char buf[256];
  EXPECT_EQ(*reader.next_line(buf), std::string(255, 'a'));
  EXPECT_EQ(*reader.next_line(buf), "1240 next\n");
  EXPECT_FALSE(reader.next_line(buf));
  ::close(fds[0]);
}

TEST(LineReader, EmbeddedNulEndsTheTextAsInC) {
  // The length 9 is passed because a string built from the bare literal would stop at the NUL.
  // "cd" and its line feed are lost with the rest of that line, and reading resumes at "ef".
  EXPECT_EQ(pieces(std::string("ab\0cd\nef\n", 9), 127), (std::vector<std::string>{"ab", "ef\n"}));
}

// A failed read is not the end of the input, and a bound stops the input
// where it falls.
TEST(LineReader, FailedReadIsToldFromTheEndAndTheBoundEndsTheInput) {
  const int dir = ::open("/", O_RDONLY | O_DIRECTORY);  // read() fails with EISDIR
  ASSERT_GE(dir, 0);
  pf::LineReader failing(dir);
  char buf[64];
  EXPECT_FALSE(failing.next_piece(buf));
  EXPECT_TRUE(failing.failed());
  ::close(dir);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "abc\ndefgh\n", 10), 10);
  ::close(fds[1]);
  // The bound counts bytes of the whole input, not of a line: "abc\n" takes 4 of the 6, which
  // leaves "de" of the second line.
  pf::LineReader bounded(fds[0], 6);
  EXPECT_EQ(*bounded.next_piece(buf), "abc\n");
  EXPECT_EQ(*bounded.next_piece(buf), "de");
  EXPECT_FALSE(bounded.next_piece(buf));
  EXPECT_FALSE(bounded.failed());
  ::close(fds[0]);
}

TEST(Files, OnlyRegularFilesAreOpenedForReading) {
  Fixture fx;
  fx.write("/etc/shared_name", "a = b\n");
  EXPECT_TRUE(pf::TextFile("/etc/shared_name").ok());
  fx.mkdir("/etc/dir");
  // A plain open of a FIFO for reading waits for a writer, and none ever comes here, so a TextFile
  // that opened it that way would hang the test.
  ASSERT_EQ(::mkfifo(fx.host_path("/etc/fifo").c_str(), 0644), 0);
  // The link itself is harmless to open; what it leads to is a device whose input has no end, so
  // the check must look at the target.
  fx.symlink("/dev/zero", "/etc/zero");
  for (const char* path : {"/etc/dir", "/etc/fifo", "/etc/zero"}) EXPECT_FALSE(pf::TextFile(path).ok()) << path;
}

TEST(MountLine, FieldsAsTheMountTableReaderSplitsThem) {
  struct Case {
    std::string line;
    bool entry;
    // Expected after decoding, which goes once from left to right. In \0400\\\040 the first escape
    // takes three digits and gives a space, the 0 stays, the doubled backslash gives one, and the
    // last escape gives a space.
    std::string fsname, dir, type, opts;
    // Zero when the field is missing or has no digits. Base 10 stops at the first other character,
    // so 0x10 reads as 0 and 12x as 12.
    int freq, passno;
  } const cases[] = {
      {"/dev/sdb1 /mnt/USB/USB1_b1 vfat rw,noatime 0 0\n", true, "/dev/sdb1", "/mnt/USB/USB1_b1", "vfat", "rw,noatime", 0, 0},
      {"  /dev/sdc1\t/mnt/My\\040Disk  ext4 rw 1 2", true, "/dev/sdc1", "/mnt/My Disk", "ext4", "rw", 1, 2},
      {"a\\011b c\\012d e\\134f g\\\\h", true, "a\tb", "c\nd", "e\\f", "g\\h", 0, 0},
      {"rootfs /", true, "rootfs", "/", "", "", 0, 0},
      {"x y z o 7\n", true, "x", "y", "z", "o", 7, 0},
      {"\\040 /", true, " ", "/", "", "", 0, 0},
      {"# a comment\n", false, "", "", "", "", 0, 0},
      {"   \t\n", false, "", "", "", "", 0, 0},
      {"", false, "", "", "", "", 0, 0},
      // the line ends at its first line feed, whatever follows
      {"a\nb c", true, "a", "", "", "", 0, 0},
      {"\n# x", false, "", "", "", "", 0, 0},
      {"\t#x y", false, "", "", "", "", 0, 0},
      {"a#b c", true, "a#b", "c", "", "", 0, 0},
      // only spaces and tabs part words; a carriage return is part of one
      {"x\r y", true, "x\r", "y", "", "", 0, 0},
      // a backslash that starts no escape stays, and a decoded one starts none
      {"a\\b \\04 c\\ \\\\040", true, "a\\b", "\\04", "c\\", "\\040", 0, 0},
      {"\\0400\\\\\\040 \\", true, " 0\\ ", "\\", "", "", 0, 0},
      // numbers as strtol reads them, in base 10
      {"a b c d 0x10 +4", true, "a", "b", "c", "d", 0, 4},
      {"a b c d 12x\v -3", true, "a", "b", "c", "d", 12, -3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A writable copy ended by a NUL, since the parser changes the line in place. An mntent holds
    // bare pointers, so buf has to outlive the comparisons below.
    std::vector<char> buf(c.line.begin(), c.line.end());
    buf.push_back('\0');
    // The device alone, read as the whole line gives it.
    std::vector<char> device_buf = buf;
    // The view owns no text, so device_buf must stay alive and unchanged until it is compared. The
    // second parse gets a buffer of its own for that reason.
    std::string_view device;
    ASSERT_EQ(pf::parse_mount_device(device_buf, device), c.entry);
    mntent e{};
    ASSERT_EQ(pf::parse_mount_line(buf, e), c.entry);
    if (!c.entry) continue;
    EXPECT_EQ(device, c.fsname);
    EXPECT_STREQ(e.mnt_fsname, c.fsname.c_str());
    EXPECT_STREQ(e.mnt_dir, c.dir.c_str());
    EXPECT_STREQ(e.mnt_type, c.type.c_str());
    EXPECT_STREQ(e.mnt_opts, c.opts.c_str());
    EXPECT_EQ(e.mnt_freq, c.freq);
    EXPECT_EQ(e.mnt_passno, c.passno);
  }
}

// Missing and unreadable are different answers: a device without the
// attribute against a kernel or file system that failed the read.
TEST(Attributes, LineAndNumberTellMissingFromUnreadable) {
  Fixture fx;
  fx.write("/sys/dev/busnum", " 12\r\n");
  // The blank, the control character and the line feed at the end are all dropped, which leaves
  // "Disk".
  fx.write("/sys/dev/product", "Disk \x01\n");
  fx.write("/sys/dev/empty", "");
  fx.symlink("loop", "/sys/dev/loop");  // opening it fails with ELOOP
  char line[64];
  struct Case {
    const char* path;
    pf::AttrStatus status;
    std::string text;
  } const cases[] = {
      {"/sys/dev/product", pf::AttrStatus::ok, "Disk"},
      {"/sys/dev/empty", pf::AttrStatus::ok, ""},
      {"/sys/dev/missing", pf::AttrStatus::absent, ""},
      {"/sys/dev/busnum/x", pf::AttrStatus::absent, ""},  // a file where a directory was expected
      {"/sys/dev/loop", pf::AttrStatus::unreadable, ""},
  };
  for (const auto& c : cases) {
    const pf::AttrLine got = pf::read_attr_line(c.path, line);
    EXPECT_EQ(got.status, c.status) << c.path;
    EXPECT_EQ(got.text, c.text) << c.path;
  }
  EXPECT_EQ(pf::read_attr_decimal("/sys/dev/busnum").value, 12);
  // A file that was read but holds no number has status ok and no value, so callers must check the
  // value as well as the status.
  const pf::AttrDecimal text = pf::read_attr_decimal("/sys/dev/product");
  EXPECT_EQ(text.status, pf::AttrStatus::ok);
  EXPECT_EQ(text.value, std::nullopt);
  EXPECT_EQ(pf::read_attr_decimal("/sys/dev/loop").status, pf::AttrStatus::unreadable);
  EXPECT_EQ(pf::read_attr_decimal("/sys/dev/missing").status, pf::AttrStatus::absent);
}

TEST(ScsiPaths, BlockDirectoryOfALogicalUnit) {
  char path[128];
  // The host number 6 appears in all three directory names, while the unit, 0 here, is the last
  // number of 6:0:0:0.
  ASSERT_TRUE(pf::scsi_block_dir(path, "/sys/bus/usb/devices/2-1/2-1:1.0", 6, 0));
  EXPECT_STREQ(path, "/sys/bus/usb/devices/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block");
  // The class directory reaches the target through a "device" step, which the last argument puts
  // between host12 and target12:0:0.
  ASSERT_TRUE(pf::scsi_block_dir(path, pf::kScsiHostClass, 12, 1, pf::kScsiClassDevice));
  EXPECT_STREQ(path, "/sys/class/scsi_host/host12/device/target12:0:0/12:0:0:1/block");
  char small[16];
  EXPECT_FALSE(pf::scsi_block_dir(small, "/sys/x", 6, 0));  // a cut path would name another directory
}

TEST(Files, ExistenceReadsAndListingsStayUnderTheRoot) {
  Fixture fx;
  fx.write("/proc/partitions", "major minor\n");
  EXPECT_TRUE(pf::exists("/proc/partitions"));
  EXPECT_FALSE(pf::exists("/proc/missing"));
  char line[64];
  EXPECT_EQ(*pf::read_first_line("/proc/partitions", line), "major minor\n");
  EXPECT_FALSE(pf::read_first_line("/etc/passwd", line));  // the host's file is not seen

  fx.mkdir("/sys/block/sdb");
  fx.mkdir("/sys/block/.hidden");
  fx.write("/sys/block/Zeta", "");
  fx.write("/sys/block/sda", "");
  char name[8];
  // ".hidden" would sort before "Zeta" by its bytes, so this answer also shows that names with a
  // leading dot are passed over.
  EXPECT_EQ(pf::first_entry("/sys/block", name), "Zeta");  // byte order: upper case first
  fx.remove("/sys/block/Zeta");
  EXPECT_EQ(pf::first_entry("/sys/block", name), "sda");
  EXPECT_EQ(pf::first_entry("/sys/none", name), "");
  fx.mkdir("/sys/long/abcdefghij");
  EXPECT_EQ(pf::first_entry("/sys/long", name), "abcdefg");  // cut to the field
}

TEST(Files, CreationNeverFollowsAPlantedLink) {
  Fixture fx;
  fx.write("/etc/victim", "keep");
  // The link holds the full host path because the kernel follows it without knowing of the
  // fixture's root.
  fx.symlink(fx.host_path("/etc/victim"), "/tmp/usb_add_dev");
  pf::Fd fd = pf::create_truncated("/tmp/usb_add_dev", 0600);
  EXPECT_FALSE(fd.ok());
  EXPECT_EQ(fx.read("/etc/victim"), "keep");
  EXPECT_NE(pf::touch_path("/tmp/usb_add_dev"), 0);
  EXPECT_EQ(fx.read("/etc/victim"), "keep");
}

TEST(Files, CreationSetsTheModeEvenOfAnExistingFile) {
  Fixture fx;
  // The mode given to open counts just for a file it creates, so an existing 0666 file would stay
  // readable to others unless the mode is set separately.
  fx.write("/tmp/secret", "old", 0666);
  pf::Fd fd = pf::create_truncated("/tmp/secret", 0600);
  ASSERT_TRUE(fd.ok());
  EXPECT_TRUE(pf::write_all(fd.get(), "new"));
  fd.close();
  EXPECT_EQ(fx.read("/tmp/secret"), "new");
  EXPECT_EQ(fx.mode("/tmp/secret"), 0600);
  EXPECT_EQ(pf::touch_path("/tmp/usb_hotplug_event"), 0);
  EXPECT_TRUE(fx.exists("/tmp/usb_hotplug_event"));
}

TEST(Tools, ArgumentsReachTheToolVerbatimAndStatusIsTheWaitStatus) {
  Fixture fx;
  fx.fake_tool("probe", "echo \"first $1\"; echo second; echo oops >&2; exit 3");
  // A shell would split this at the blank and run the rest; as one argv entry it must come back
  // unchanged.
  const char* argv[] = {"probe", "a b;$(rm -rf /)", nullptr};
  pf::ToolRun run(argv, pf::Stderr::discard);
  ASSERT_TRUE(run.ok());
  char buf[128];
  EXPECT_EQ(*run.lines().next_piece(buf), "first a b;$(rm -rf /)\n");
  EXPECT_EQ(*run.lines().next_piece(buf), "second\n");
  EXPECT_FALSE(run.lines().next_piece(buf));
  // This is the status as wait gives it, not the exit code, so 3 has to be taken out with
  // WEXITSTATUS.
  const int status = run.finish();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  ASSERT_EQ(fx.calls("probe").size(), 1u);
  EXPECT_EQ(fx.calls("probe")[0], (std::vector<std::string>{"a b;$(rm -rf /)"}));
}

TEST(Tools, MissingToolIsNotStarted) {
  Fixture fx;
  const char* argv[] = {"no-such-tool-here", nullptr};
  pf::ToolRun run(argv, pf::Stderr::discard);
  EXPECT_FALSE(run.ok());
  // finish may be called on a run that never started, and gives the same status as run_tool does.
  EXPECT_EQ(run.finish(), pf::kNotStartedStatus);
  EXPECT_EQ(pf::run_tool(argv, pf::Stderr::inherit), pf::kNotStartedStatus);
}

TEST(Tools, OutputToAFileIsCreatedOrEmptiedFirst) {
  Fixture fx;
  // Longer than the tool's two bytes, so a file that was not emptied first would show the old tail
  // after "AB".
  fx.write("/tmp/out", "stale content that is longer");
  fx.fake_tool("hint", "printf 'AB'");
  const char* argv[] = {"hint", nullptr};
  EXPECT_EQ(pf::run_tool_to_file(argv, "/tmp/out", 0644, pf::Stderr::inherit), 0);
  EXPECT_EQ(fx.read("/tmp/out"), "AB");
  const char* missing[] = {"no-such-tool-here", nullptr};
  EXPECT_EQ(pf::run_tool_to_file(missing, "/tmp/out", 0644, pf::Stderr::inherit), pf::kNotStartedStatus);
  // The file is emptied even when the tool cannot start. An empty file therefore does not tell
  // failure from a tool that printed nothing; the status does.
  EXPECT_EQ(fx.read("/tmp/out"), "");
}

TEST(Tools, PathArgumentsAreTakenUnderTheRoot) {
  Fixture fx;
  char arg[256];
  ASSERT_TRUE(pf::device_tool_path(arg, "sdb1"));
  // The tool is a separate process that opens the path as given, so the root must already be part
  // of it.
  EXPECT_EQ(std::string(arg), fx.root() + "/dev/sdb1");
  // Only a bare kernel name names a device.
  for (const char* name : {"", "../sda", "sdb/1", "/dev/sdb1"}) EXPECT_FALSE(pf::device_tool_path(arg, name)) << name;
}

}  // namespace
