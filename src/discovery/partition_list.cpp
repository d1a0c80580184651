#include "discovery/partition_list.h"

#include "text/scan_format.h"

namespace quarn::discovery {

void parse_partition_words(std::string_view line, PartitionWords& words) {
  // "%s %s %s %s": a row that ends early stops the scan, and the words it
  // does not reach keep the last row's.
  text::FormatScan(line).word(words.major).word(words.minor).word(words.blocks).word(words.name);
}

int64_t parse_block_count(std::string_view digits) {
  int64_t value = 0;
  text::FormatScan(digits).decimal(value);
  // No device has a negative size: such a count is no size, rather than one
  // that wraps to 2^64 - 1 in the table's unsigned field.
  if (value < 0) return 0;
  return value;
}

bool PartitionList::next(PartitionWords& words) {
  char line[kPartitionLineLen];
  const auto piece = file_.lines().next_piece(line);
  if (!piece) return false;
  parse_partition_words(*piece, words);
  return true;
}

}  // namespace quarn::discovery
