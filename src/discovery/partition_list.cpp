#include "discovery/partition_list.h"

#include <cctype>

#include "text/field.h"

namespace quarn::discovery {
namespace {

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Takes the next white-space separated word, as scanf's %s does.
std::optional<std::string_view> next_word(std::string_view& rest) {
  std::size_t i = 0;
  while (i < rest.size() && is_blank(rest[i])) ++i;
  if (i == rest.size()) {
    rest = {};
    return std::nullopt;
  }
  std::size_t j = i;
  while (j < rest.size() && !is_blank(rest[j])) ++j;
  const std::string_view word = quarn::text::slice(rest, i, j - i);
  rest.remove_prefix(j);
  return word;
}

}  // namespace

void parse_partition_words(std::string_view line, PartitionWords& words) {
  char* const fields[] = {words.major, words.minor, words.blocks, words.name};
  const std::size_t widths[] = {sizeof words.major, sizeof words.minor, sizeof words.blocks,
                                sizeof words.name};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto word = next_word(line);
    if (!word) return;
    text::copy_into(std::span(fields[i], widths[i]), *word);
  }
}

int64_t parse_block_count(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  // No device has a negative size: such a count is no size, rather than one
  // that wraps to 2^64 - 1 in the table's unsigned field.
  if (i < text.size() && text[i] == '-') return 0;
  if (i < text.size() && text[i] == '+') ++i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int64_t digit = text[i] - '0';
    // Saturate as strtoll does rather than wrap.
    if (value > (INT64_MAX - digit) / 10) return INT64_MAX;
    value = value * 10 + digit;
  }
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
