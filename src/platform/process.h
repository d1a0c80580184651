// External tools, started by argument vector and found through PATH. There is
// no shell anywhere, so no device name, label or caller text can become a
// command. Results keep the form of the C library's command runner: the wait
// status, 0 for success.
#pragma once

#include <span>
#include <string_view>
#include <sys/types.h>

#include "platform/files.h"
#include "platform/lines.h"

namespace quarn::platform {

enum class Stderr { inherit, discard };

// The status a shell reports for a command it could not start.
inline constexpr int kNotStartedStatus = 127 << 8;

// A running tool whose standard output is read through a pipe.
class ToolRun {
 public:
  // argv ends with nullptr. ok() tells whether the tool started.
  ToolRun(const char* const* argv, Stderr err);
  ~ToolRun();
  ToolRun(const ToolRun&) = delete;
  ToolRun& operator=(const ToolRun&) = delete;

  bool ok() const { return pid_ > 0; }
  LineReader& lines() { return lines_; }
  // Closes the pipe and waits; the wait status, or kNotStartedStatus.
  int finish();

 private:
  pid_t pid_ = -1;
  Fd out_;
  LineReader lines_;
};

// Runs a tool to its end with standard output inherited, or sent to out_path
// (absolute, under the root), which is created or emptied first and never
// followed through a link. The wait status, or kNotStartedStatus.
int run_tool(const char* const* argv, Stderr err);
int run_tool_to_file(const char* const* argv, std::string_view out_path, mode_t mode, Stderr err);

}  // namespace quarn::platform
