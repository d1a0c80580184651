// The floor of a full pass: what no implementation can avoid on a given
// appliance root. The same tool starts with the same arguments, in the same
// order and with their output read the same way (a pipe, or the hint file the
// tool writes), every file the pass needs read once, every directory it needs
// listed once, every mount directory's status asked once, and the report
// written once, flushed and renamed into place as the pass must.
#pragma once

#include <string>
#include <vector>

#include "bench_appliance.h"

namespace quarn::bench {

// How the floor's blkid starts are made: the pass's one start, or the old
// design's two per partition, with blkid's cache or without.
enum class BlkidStarts { one_per_pass, per_partition_cached, per_partition_uncached };

class Floor {
 public:
  // report: the bytes of the report a pass wrote on this root.
  Floor(const BenchAppliance& appliance, std::string report, BlkidStarts blkid = BlkidStarts::one_per_pass);

  void run() const;

  // Files and directories the floor opens per run, on the library's count
  // (a file written counts as an open, as does a directory flushed).
  unsigned long opens() const { return opens_; }
  std::size_t tool_starts() const { return calls_.size(); }

 private:
  struct Call {
    std::string program;             // absolute path of the stand-in
    std::vector<std::string> words;  // argv
    bool to_hint_file;               // stdout goes to the hint file
    bool discard_stderr;
  };
  void run_tool(const Call& call) const;
  void write_report() const;

  std::vector<std::string> files_;
  std::vector<std::string> dirs_;
  std::vector<std::string> stats_;
  std::vector<Call> calls_;
  std::string hint_path_;
  std::string report_dir_;
  std::string report_draft_;
  std::string report_path_;
  std::string report_;
  unsigned long opens_ = 0;
};

}  // namespace quarn::bench
