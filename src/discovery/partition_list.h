// The kernel's partition list, /proc/partitions: "major minor #blocks name"
// rows, read in lines of at most 255 characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/files.h"

namespace quarn::discovery {

inline constexpr std::size_t kPartitionLineLen = 256;

// The four words of a row. A row with fewer words leaves the words it does not
// reach as the row before left them, so one value is reused across a read.
struct PartitionWords {
  char major[20] = "";
  char minor[16] = "";
  char blocks[32] = "";
  char name[32] = "";
};

// Splits one line into the words; a word longer than its buffer is cut there.
void parse_partition_words(std::string_view line, PartitionWords& words);

// Block count as the kernel prints it: base 10, leading blanks and a '+'
// allowed, stopping at the first non-digit, saturating at INT64_MAX (which
// every field and format that carries a size holds); 0 when there is no
// digit or the count is negative.
int64_t parse_block_count(std::string_view text);

// Reads /proc/partitions under the root, row by row.
class PartitionList {
 public:
  PartitionList() : file_("/proc/partitions") {}
  bool ok() const { return file_.ok(); }
  // A read failed: the rows given so far may stop anywhere.
  bool failed() const { return file_.failed(); }
  // The next row's words (carried over as described), or false at the end.
  bool next(PartitionWords& words);

 private:
  platform::TextFile file_;
};

}  // namespace quarn::discovery
