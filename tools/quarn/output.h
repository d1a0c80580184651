// The two views of a table of disks: aligned columns for people, JSON for
// scripts. Both take the Disk view, which holds no password.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records.h"

namespace quarn::cli {

struct Context {
  std::string command;               // "scan" or "mfg-scan"
  std::string root;                  // "" for the live system
  std::optional<std::string> report; // the report's path when one exists
};

std::string format_table(const std::vector<Disk>& disks, const Context& context);
std::string format_json(const std::vector<Disk>& disks, const Context& context);

// Four lower-case hex digits, as the report writes ids.
std::string hex_id(std::uint32_t id);

}  // namespace quarn::cli
