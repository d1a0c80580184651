// What the appliance's tools told the library, kept in a capture: each call
// the library makes for a disk or partition is run once at snapshot time and
// its output stored, byte for byte with its exit status, in the file beside
// the device node that the stand-ins in examples/tools answer from. A replay
// then learns lock states, hints, sleep flags, labels and types as the
// appliance did, without its drives.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "capture.h"

namespace quarn::cli {

struct ToolAnswer {
  std::string printed;  // standard output, as the tool wrote it
  int status;           // exit status; 128 + N when killed by signal N
};

// Runs argv[0] found on PATH with standard input and error on /dev/null;
// nullopt when it cannot be started.
std::optional<ToolAnswer> ask_tool(const std::vector<std::string>& argv);

// The kernel names of disks and partitions in a /proc/partitions text that
// the library asks tools about (sdX, sdXN), in the order listed.
std::vector<std::string> probed_devices(const std::string& partitions);

// Asks the tools about each device under `root` ("" for the running system)
// and stores the answers in the capture. Returns what could not be asked.
std::vector<std::string> capture_tool_answers(Capture& capture, const std::string& root,
                                              const std::vector<std::string>& devices);

}  // namespace quarn::cli
