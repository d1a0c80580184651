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

// The words of the text from p to end, whose last character is no blank;
// unless bounded, the character at end is one.
template <bool kBounded>
LineWords split_words(const char* p, const char* end) {
  LineWords split{};
  // One word, cut to its field; whether the text goes on after it.
  const auto take = [&](std::size_t width) {
    while (text::is_blank(*p)) ++p;
    const char* const word = p;
    while ((!kBounded || p != end) && !text::is_blank(*p)) ++p;
    const auto len = static_cast<std::size_t>(p - word);
    split.words[split.count++] = std::string_view(word, len < width - 1 ? len : width - 1);
    return p != end;
  };
  if (p != end && take(kWidths[0]) && take(kWidths[1]) && take(kWidths[2])) take(kWidths[3]);
  return split;
}

}  // namespace

LineWords split_partition_words(std::string_view line) {
  // "%s %s %s %s": a row that ends early stops the scan there. Every row of
  // both reads of a call comes through here, so its loops test no more than
  // they must. Blanks at the end are no word: without them a run of blanks
  // always ends at a word. And when there were some (a row's line feed), the
  // first of them ends the last word, so no loop tests for the line's end.
  const char* p = line.data();
  const char* const text_end = p + line.size();
  const char* end = text_end;
  while (end != p && text::is_blank(end[-1])) --end;
  return end == text_end ? split_words<true>(p, end) : split_words<false>(p, end);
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
  const std::size_t n = digits.size() < kSafeDigits ? digits.size() : kSafeDigits;
  std::size_t i = 0;
  int64_t sum = 0;
  while (i < n && static_cast<unsigned char>(digits[i] - '0') < 10) sum = sum * 10 + (digits[i++] - '0');
  if (i > 0 && (i == digits.size() || static_cast<unsigned char>(digits[i] - '0') >= 10)) return sum;
  int64_t value = 0;
  text::FormatScan(digits).decimal(value);
  // No device has a negative size: such a count is no size, rather than one
  // that wraps to 2^64 - 1 in the table's unsigned field.
  if (value < 0) return 0;
  return value;
}

bool PartitionList::next(PartitionRow& row) {
  current_ ^= 1;
  const auto piece = file_.lines().next_piece_view(lines_[current_]);
  if (!piece) return false;
  const LineWords split = split_partition_words(std::string_view(piece->data(), piece->size()));
  row_.blocks = split.count > 2 ? split.words[2] : keep(row_.blocks, blocks_);
  row_.name = split.count > 3 ? split.words[3] : keep(row_.name, name_);
  row = row_;
  return true;
}

}  // namespace quarn::discovery
