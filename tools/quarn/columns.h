// The columns of the table and of the KEY="value" pairs. A row is a disk or
// one of its shares; each column says what it shows for either (empty where
// it has nothing to say).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records.h"

namespace quarn::cli {

struct Row {
  const Disk* disk;
  const Share* share;  // null for the disk's own row
};

struct Column {
  std::string_view name;
  std::string_view meaning;
  std::string (*value)(const Row& row, bool bytes);
  // Free text that may be cut to fit a terminal; names, sizes and ids never
  // are, since a cut one would read as another value.
  bool cut = false;
};

const std::vector<Column>& all_columns();
const Column* find_column(std::string_view name);
// The columns a plain "quarn scan" shows.
std::vector<std::string> default_columns();

// Sizes as people read them: binary units without a blank ("931.5GiB"), or
// the bytes.
std::string size_text(std::uint64_t kib, bool bytes);

// Rows of the disks, each disk followed by its shares.
std::vector<Row> rows_of(const std::vector<Disk>& disks);

}  // namespace quarn::cli
