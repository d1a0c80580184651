// The capture's walk against a tree whose owner swaps a component for a link
// at the worst moment: after the capture checked it, before it used it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "capture.h"

namespace fs = std::filesystem;
using quarn::cli::Capture;
using quarn::cli::open_destination;

namespace {

constexpr const char* kSecret = "root-only secret\n";
constexpr const char* kPartitions = "major minor  #blocks  name\n   8       16    1000 sdb\n";
constexpr const char* kHostFile = "   Host scsi6: usb-storage\n";

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

class CaptureRace : public ::testing::Test {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/quarn-capture-race-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    src_ = base_ / "tree";
    put(src_ / "proc/partitions", kPartitions);
    put(src_ / "proc/scsi/usb-storage/6", kHostFile);
    // Where the tree's owner wants root's snapshot to read.
    put(base_ / "private/partitions", kSecret);
    put(base_ / "private/6", kSecret);
  }
  void TearDown() override { fs::remove_all(base_); }

  // Replaces `path` by a link to `target`, keeping the original aside (a
  // descriptor open on it stays valid, as it would for a real attacker).
  void swap_for_link(const fs::path& path, const fs::path& target) {
    fs::rename(path, path.string() + ".aside");
    fs::create_symlink(target, path);
  }

  // Every file the capture wrote, and none holds the secret or leads out.
  void expect_nothing_leaked(const fs::path& dest) {
    for (const auto& entry : fs::recursive_directory_iterator(dest)) {
      if (entry.is_symlink()) {
        const auto resolved = fs::weakly_canonical(entry.path()).string();
        EXPECT_EQ(resolved.rfind(fs::canonical(dest).string(), 0), 0u) << entry.path() << " -> " << resolved;
      } else if (entry.is_regular_file()) {
        EXPECT_EQ(slurp(entry.path()).find("secret"), std::string::npos) << entry.path();
      }
    }
  }

  fs::path base_, src_;
};

TEST_F(CaptureRace, ComponentSwappedAfterItsCheckIsNeverFollowed) {
  struct Case {
    const char* name;
    const char* checked;  // the source path at whose check the swap happens
    std::function<void(CaptureRace&)> swap;
    std::function<void(Capture&)> capture;
    const char* stored;    // the file the capture stores
    const char* original;  // what it may hold: the tree's own text, if anything
  };
  const Case cases[] = {
      {"file for a link", "/proc/partitions",
       [](CaptureRace& t) { t.swap_for_link(t.src_ / "proc/partitions", t.base_ / "private/partitions"); },
       [](Capture& c) { c.copy_file("/proc/partitions"); }, "proc/partitions", kPartitions},
      {"parent directory for a link, after the file was checked", "/proc/partitions",
       [](CaptureRace& t) { t.swap_for_link(t.src_ / "proc", t.base_ / "private"); },
       [](Capture& c) { c.copy_file("/proc/partitions"); }, "proc/partitions", kPartitions},
      {"listed directory for a link", "/proc/scsi/usb-storage",
       [](CaptureRace& t) { t.swap_for_link(t.src_ / "proc/scsi/usb-storage", t.base_ / "private"); },
       [](Capture& c) { c.copy_listing("/proc/scsi/usb-storage"); }, "proc/scsi/usb-storage/6", kHostFile},
      {"listed entry for a link", "/proc/scsi/usb-storage/6",
       [](CaptureRace& t) { t.swap_for_link(t.src_ / "proc/scsi/usb-storage/6", t.base_ / "private/6"); },
       [](Capture& c) { c.copy_listing("/proc/scsi/usb-storage"); }, "proc/scsi/usb-storage/6", kHostFile},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TearDown();
    SetUp();
    const fs::path dest = base_ / "snap";
    Capture c(src_.string(), open_destination(dest.string()), dest.string());
    bool swapped = false;
    c.on_checked([&](const std::string& path) {
      if (path == test.checked && !swapped) {
        swapped = true;
        test.swap(*this);
      }
    });
    test.capture(c);
    EXPECT_TRUE(swapped) << "the walk never checked " << test.checked;
    if (fs::is_regular_file(fs::symlink_status(dest / test.stored))) {
      EXPECT_EQ(slurp(dest / test.stored), test.original);
    }
    expect_nothing_leaked(dest);
  }
}

TEST_F(CaptureRace, LinksInTheTreeResolveInsideIt) {
  // Absolute and climbing links both mean places of the tree's own system.
  fs::remove(src_ / "proc/partitions");
  fs::create_symlink(base_ / "private/partitions", src_ / "proc/partitions");
  fs::create_symlink("../../../../../../../../private", src_ / "proc/scsi/up");
  const fs::path dest = base_ / "snap";
  Capture c(src_.string(), open_destination(dest.string()), dest.string());
  EXPECT_FALSE(c.copy_file("/proc/partitions"));
  EXPECT_FALSE(c.copy_file("/proc/scsi/up/6"));
  c.copy_listing("/proc/scsi");
  expect_nothing_leaked(dest);
}

}  // namespace
