/*
 * Checks how a program name is looked up on PATH. The cases build files under a fixture root, set
 * PATH for their own scope and compare the path found with the expected one. One case goes on to
 * run the program it found, so that lookup and start are seen to agree.
 */
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/program_path.h"
#include "support/fixture.h"

namespace {

namespace pf = quarn::platform;
using quarn::test::Fixture;

// PATH set for one case, restored afterwards.
class PathFor {
 public:
  explicit PathFor(const std::string& value) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", value.c_str(), 1);
  }
  ~PathFor() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

std::string found(std::string_view name) {
  char out[4096];
  return pf::find_program(name, out) ? std::string(out) : std::string("(none)");
}

// /a holds the name without execute permission and /b holds it as a directory, so both are passed
// over and /c wins.
TEST(FindProgram, TakesTheFirstExecutableFileOnPath) {
  Fixture fx;
  const std::string a = fx.host_path("/a"), b = fx.host_path("/b"), c = fx.host_path("/c");
  fx.write("/a/tool", "#!/bin/sh\n", 0644);  // not executable
  fx.mkdir("/b/tool");                      // a directory
  fx.write("/c/tool", "#!/bin/sh\n", 0755);
  fx.write("/b/other", "#!/bin/sh\n", 0755);
  fx.write("/c/other", "#!/bin/sh\n", 0755);
  PathFor path(a + ":" + b + ":" + c);
  EXPECT_EQ(found("tool"), c + "/tool");
  EXPECT_EQ(found("other"), b + "/other");
  EXPECT_EQ(found("missing"), "(none)");
  EXPECT_EQ(found(""), "(none)");
  // A name with a slash is the file itself, never searched for.
  EXPECT_EQ(found(c + "/tool"), c + "/tool");
  EXPECT_EQ(found(a + "/tool"), "(none)");
  EXPECT_EQ(found("c/tool"), "(none)");
}

TEST(FindProgram, EmptyEntryIsTheCurrentDirectory) {
  Fixture fx;
  fx.write("/here/tool", "#!/bin/sh\necho here\n", 0755);
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(fx.host_path("/here").c_str()), 0);
  {
    // The empty entry lies between the two colons; the result is the relative ./tool, so it holds
    // only while the working directory stays /here.
    PathFor path("/nonexistent::/also-not");
    EXPECT_EQ(found("tool"), "./tool");
    const char* argv[] = {"tool", nullptr};
    pf::ToolRun run(argv, pf::Stderr::inherit);
    ASSERT_TRUE(run.ok());
    char line[16];
    auto got = run.lines().next_line(line);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(std::string(*got), "here\n");
    EXPECT_EQ(run.finish(), 0);
  }
  ASSERT_EQ(::chdir(cwd), 0);
}

TEST(FindProgram, LongPathIsNotCut) {
  Fixture fx;
  // Eight bytes cannot hold the path found, so the lookup must fail and not return a cut path.
  char small[8];
  fx.write("/bin-x/longname", "#!/bin/sh\n", 0755);
  PathFor path(fx.host_path("/bin-x"));
  EXPECT_FALSE(pf::find_program("longname", small));
}

}  // namespace
