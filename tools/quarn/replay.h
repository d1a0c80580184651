// How quarn scans a root that is not the running system: a capture's manifest
// is checked against the loaded library, the stand-in tools that ship with
// quarn answer for a capture unless --tools names others, a tool the pass
// needs but cannot find is named, and with --no-report the root is not
// written at all.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace quarn::cli {

// The stand-ins installed with quarn (or, for a quarn in its build tree,
// those of its source tree); nullopt when there are none.
std::optional<std::string> shipped_standins();

// A directory that reads as `root` but takes the pass's writes (its report
// and its /tmp hand-off files): every top-level entry of root is a link to
// it, except /tmp and /var, which are real directories here whose entries
// link to root's. Removed, with everything written into it, on destruction.
class ScratchRoot {
 public:
  explicit ScratchRoot(const std::string& root);
  ~ScratchRoot();
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class Replay {
 public:
  // Applies --tools (or the shipped stand-ins for a capture) to PATH, prints
  // the warnings, and with `no_report` points the library at a ScratchRoot.
  Replay(const std::string& root, const std::optional<std::string>& tools, bool no_report);

 private:
  std::unique_ptr<ScratchRoot> scratch_;
};

}  // namespace quarn::cli
