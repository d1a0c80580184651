// Appliance roots for the benchmark: D USB disks with P shared partitions
// each, laid out in every kernel view the way the test fixtures lay out one
// disk, with the stand-in tools first on PATH. The layout also says what a
// full pass cannot avoid: the tool starts it must make and the files it must
// read, which is what the floor replays.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/fixture.h"

namespace quarn::bench {

struct Layout {
  int disks;
  int partitions;  // shared partitions per disk
};

// One disk of the layout, as the generator placed it.
struct BenchDisk {
  std::string dev;         // sdb
  int host;                // SCSI host number
  int bus;
  std::string usb_dir;     // /sys/bus/usb/devices/usb1/1-2
  bool house_drive;        // one of the maker's own drives: sdparm asks it
  bool has_security;       // kerrow reports a status code: its hint is fetched
  std::vector<std::string> partitions;  // sdb1 ...
  std::vector<std::string> mount_dirs;  // /mnt/USB/USB2_b1 ...
};

// A tool start: the program's name and its arguments, as "name arg ...".
using ToolCall = std::vector<std::string>;

class BenchAppliance {
 public:
  // Lays the root out and copies the stand-in tool under each tool's name.
  // With real_blkid (the path of the machine's blkid), blkid is that program
  // and every partition a real file-system image, and blkid keeps its cache
  // in the root (BLKID_FILE), never in the machine's own.
  BenchAppliance(Layout layout, const std::string& stand_in_tool, const std::string& real_blkid = "");

  // Makes this root and its tools the ones the library sees.
  void activate() const;

  const Layout& layout() const { return layout_; }
  const std::vector<BenchDisk>& disks() const { return disks_; }
  const std::string& root() const { return fx_.root(); }
  const std::string& bin_dir() const { return fx_.bin_dir(); }
  const quarn::test::Fixture& fixture() const { return fx_; }
  bool real_blkid() const { return !real_blkid_.empty(); }

  // Every tool start of one full pass, in the order the pass makes them.
  std::vector<ToolCall> expected_calls() const;
  // The blkid starts of the design before one start per pass: two per
  // partition, `blkid -s LABEL DEV` and `blkid DEV`, with blkid's cache or,
  // uncached, with `-c /dev/null` in each.
  std::vector<ToolCall> per_partition_blkid_calls(bool cached) const;
  // The files a pass must read once (absolute, inside the appliance).
  std::vector<std::string> floor_files() const;
  // The directories a pass must list once.
  std::vector<std::string> floor_dirs() const;

 private:
  void build();
  void make_images() const;

  Layout layout_;
  quarn::test::Fixture fx_;
  std::string path_;
  std::string real_blkid_;
  std::vector<BenchDisk> disks_;
};

}  // namespace quarn::bench
