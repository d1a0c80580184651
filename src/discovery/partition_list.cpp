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
  // "%s %s %s %s": a row that ends early stops the scan there. Every row of
  // both reads of a call comes through here, so the words are found by two
  // bare pointer loops over the blank table rather than by take_word's views.
  LineWords split{};
  const char* p = line.data();
  const char* const end = p + line.size();
  while (split.count < 4) {
    while (p != end && text::is_blank(*p)) ++p;
    if (p == end) break;
    const char* const word = p;
    while (p != end && !text::is_blank(*p)) ++p;
    const auto len = static_cast<std::size_t>(p - word);
    const std::size_t room = kWidths[split.count] - 1;
    split.words[split.count] = std::string_view(word, len < room ? len : room);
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
  // The kernel prints a plain count: up to 18 digits cannot pass INT64_MAX,
  // so they are summed here with no sign, blank or saturation to look for.
  // Anything else (a sign, blanks, a longer run) goes through the scanner.
  constexpr std::size_t kSafeDigits = 18;
  const std::size_t n = digits.size() < kSafeDigits + 1 ? digits.size() : kSafeDigits + 1;
  std::size_t i = 0;
  int64_t sum = 0;
  while (i < n && static_cast<unsigned char>(digits[i] - '0') < 10) sum = sum * 10 + (digits[i++] - '0');
  if (i > 0 && i <= kSafeDigits && (i == digits.size() || static_cast<unsigned char>(digits[i] - '0') >= 10))
    return sum;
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
