#include "discovery/partition_list.h"

#include "text/field.h"
#include "text/scan_format.h"

namespace quarn::discovery {
namespace {

constexpr std::size_t kWidths[4] = {sizeof PartitionWords::major, sizeof PartitionWords::minor,
                                    sizeof PartitionWords::blocks, sizeof PartitionWords::name};

// A carried word, kept in store: the line it lies in is about to be read over.
std::string_view keep(std::string_view word, std::span<char> store) {
  if (word.data() == store.data()) return word;
  return std::string_view(store.data(), text::copy_into(store, word));
}

}  // namespace

LineWords split_partition_words(std::string_view line) {
  // "%s %s %s %s": a row that ends early stops the scan there.
  LineWords split{};
  while (split.count < 4) {
    const std::string_view word = text::take_word(line);
    if (word.empty()) break;
    split.words[split.count] = text::slice(word, 0, kWidths[split.count] - 1);
    ++split.count;
  }
  return split;
}

void parse_partition_words(std::string_view line, PartitionWords& words) {
  // The words a row does not reach keep the last row's.
  const LineWords split = split_partition_words(line);
  std::span<char> fields[4] = {words.major, words.minor, words.blocks, words.name};
  for (std::size_t i = 0; i < split.count; ++i) text::copy_into(fields[i], split.words[i]);
}

int64_t parse_block_count(std::string_view digits) {
  int64_t value = 0;
  text::FormatScan(digits).decimal(value);
  // No device has a negative size: such a count is no size, rather than one
  // that wraps to 2^64 - 1 in the table's unsigned field.
  if (value < 0) return 0;
  return value;
}

bool PartitionList::next(PartitionRow& row) {
  current_ ^= 1;
  const auto piece = file_.lines().next_piece(lines_[current_]);
  if (!piece) return false;
  const LineWords split = split_partition_words(*piece);
  row_.blocks = split.count > 2 ? split.words[2] : keep(row_.blocks, blocks_);
  row_.name = split.count > 3 ? split.words[3] : keep(row_.name, name_);
  row = row_;
  return true;
}

}  // namespace quarn::discovery
