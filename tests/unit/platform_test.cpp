#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/device_arg.h"
#include "platform/dir.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/root.h"
#include "support/fixture.h"

namespace {

namespace pf = quarn::platform;
using quarn::test::Fixture;

std::vector<std::string> pieces(const std::string& text, std::size_t n) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fds[1]);
  pf::LineReader reader(fds[0]);
  std::vector<char> buf(n + 1);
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
  ASSERT_TRUE(pf::resolve("work/x.lock", out));
  EXPECT_STREQ(out, "work/x.lock");
  char small[20];
  EXPECT_FALSE(pf::resolve("/proc/partitions", small));  // 23 characters do not fit
  EXPECT_STREQ(small, "");
  ::unsetenv("QUARN_SYSROOT");
}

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
  EXPECT_EQ(pieces(std::string("ab\0cd\nef\n", 9), 127), (std::vector<std::string>{"ab", "ef\n"}));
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
  fx.symlink(fx.host_path("/etc/victim"), "/tmp/usb_add_dev");
  pf::Fd fd = pf::create_truncated("/tmp/usb_add_dev", 0600);
  EXPECT_FALSE(fd.ok());
  EXPECT_EQ(fx.read("/etc/victim"), "keep");
  EXPECT_NE(pf::touch_path("/tmp/usb_add_dev"), 0);
  EXPECT_EQ(fx.read("/etc/victim"), "keep");
}

TEST(Files, CreationSetsTheModeEvenOfAnExistingFile) {
  Fixture fx;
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
  const char* argv[] = {"probe", "a b;$(rm -rf /)", nullptr};
  pf::ToolRun run(argv, pf::Stderr::discard);
  ASSERT_TRUE(run.ok());
  char buf[128];
  EXPECT_EQ(*run.lines().next_piece(buf), "first a b;$(rm -rf /)\n");
  EXPECT_EQ(*run.lines().next_piece(buf), "second\n");
  EXPECT_FALSE(run.lines().next_piece(buf));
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
  EXPECT_EQ(run.finish(), pf::kNotStartedStatus);
  EXPECT_EQ(pf::run_tool(argv, pf::Stderr::inherit), pf::kNotStartedStatus);
}

TEST(Tools, OutputToAFileIsCreatedOrEmptiedFirst) {
  Fixture fx;
  fx.write("/tmp/out", "stale content that is longer");
  fx.fake_tool("hint", "printf 'AB'");
  const char* argv[] = {"hint", nullptr};
  EXPECT_EQ(pf::run_tool_to_file(argv, "/tmp/out", 0644, pf::Stderr::inherit), 0);
  EXPECT_EQ(fx.read("/tmp/out"), "AB");
  const char* missing[] = {"no-such-tool-here", nullptr};
  EXPECT_EQ(pf::run_tool_to_file(missing, "/tmp/out", 0644, pf::Stderr::inherit), pf::kNotStartedStatus);
  EXPECT_EQ(fx.read("/tmp/out"), "");
}

TEST(Tools, PathArgumentsAreTakenUnderTheRoot) {
  Fixture fx;
  char arg[256];
  ASSERT_TRUE(pf::device_tool_path(arg, "sdb1"));
  EXPECT_EQ(std::string(arg), fx.root() + "/dev/sdb1");
  // Only a bare kernel name names a device.
  for (const char* name : {"", "../sda", "sdb/1", "/dev/sdb1"}) EXPECT_FALSE(pf::device_tool_path(arg, name)) << name;
}

}  // namespace
