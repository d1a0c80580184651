// The views of a table of disks: columns, KEY="value" pairs and a tree for
// people and shells, JSON for scripts. All take the Disk view, which holds
// no password.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json.h"
#include "records.h"

namespace quarn::cli {

// What became of the XML report, from what the save returned.
struct ReportOutcome {
  enum class Status { written, none, failed };
  std::string path;
  Status status = Status::failed;
};

struct Context {
  std::string command;                  // "scan" or "mfg-scan"
  std::string root;                     // "" for the live system
  std::optional<ReportOutcome> report;  // scan only
  std::vector<std::string> errors;      // what failed; any makes the exit status 1
  std::vector<std::string> warnings;
};

// How the column views show values.
struct ViewOptions {
  std::vector<std::string> columns;  // empty: the default set
  bool headings = true;
  bool bytes = false;    // sizes in bytes instead of binary units
  std::size_t width = 80;  // the table is cut to fit this many characters
};

std::string format_table(const std::vector<Disk>& disks, const ViewOptions& view);
std::string format_pairs(const std::vector<Disk>& disks, const ViewOptions& view);
std::string format_tree(const std::vector<Disk>& disks, const ViewOptions& view);
// Each column's name and meaning, one a line.
std::string format_column_list();
// Throws UsageError (for `command`) naming a column that does not exist.
std::vector<std::string> parse_columns(const std::string& list, const std::string& command);

// The status lines that go to standard error after a table.
std::string status_lines(const std::vector<Disk>& disks, const Context& context);

Json disk_json(const Disk& d);
Json share_json(const Share& s);
std::string format_json(const std::vector<Disk>& disks, const Context& context);

// Four lower-case hex digits, as the report writes ids.
std::string hex_id(std::uint32_t id);

}  // namespace quarn::cli
