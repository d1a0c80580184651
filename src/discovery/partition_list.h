// The kernel's partition list, /proc/partitions: "major minor #blocks name"
// rows, read in lines of at most 255 characters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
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

// The words of one line as "%s %s %s %s" reads them, each cut to the width
// its field in PartitionWords holds; how many the line has.
struct LineWords {
  std::size_t count;
  std::string_view words[4];
};
LineWords split_partition_words(std::string_view line);

// Splits one line into the words; a word longer than its buffer is cut there.
void parse_partition_words(std::string_view line, PartitionWords& words);

// Block count as the kernel prints it: base 10, leading blanks and a '+'
// allowed, stopping at the first non-digit, saturating at INT64_MAX (which
// every field and format that carries a size holds); 0 when there is no
// digit or the count is negative.
int64_t parse_block_count(std::string_view text);

// The two words of a row the library reads the list for, exactly as
// PartitionWords would hold them after the row, words carried over included.
struct PartitionRow {
  std::string_view blocks;
  std::string_view name;
};

// Reads /proc/partitions under the root, row by row. A row's words are views
// into the line itself, valid until the next row is read: nothing is copied
// but a word some later row does not reach.
class PartitionList {
 public:
  PartitionList() : file_("/proc/partitions") {}
  PartitionList(const PartitionList&) = delete;
  PartitionList& operator=(const PartitionList&) = delete;
  bool ok() const { return file_.ok(); }
  // A read failed: the rows given so far may stop anywhere.
  bool failed() const { return file_.failed(); }
  // The next row's words (carried over as described), or false at the end.
  bool next(PartitionRow& row);

 private:
  platform::TextFile file_;
  // Each line is read beside the one before, whose words may be carried.
  char lines_[2][kPartitionLineLen];
  int current_ = 0;
  char blocks_[sizeof PartitionWords::blocks] = "";
  char name_[sizeof PartitionWords::name] = "";
  PartitionRow row_{std::string_view(blocks_, 0), std::string_view(name_, 0)};
};

}  // namespace quarn::discovery
