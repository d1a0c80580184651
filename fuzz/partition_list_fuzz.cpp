// The kernel's partition list, row by row with the words carried over, and
// the block count checked against the C library's own reading of it (a
// negative one being no size).
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "discovery/partition_list.h"
#include "fuzz/fuzz_support.h"
#include "text/field.h"

namespace dc = quarn::discovery;
using quarn::fuzz::terminated;

namespace {

bool has_blank(std::string_view word) {
  for (const char c : word)
    if (std::isspace(static_cast<unsigned char>(c))) return true;
  return false;
}

void check_count(std::string_view text) {
  const std::string copy(text.substr(0, text.find('\0')));
  errno = 0;
  const long long read = std::strtoll(copy.c_str(), nullptr, 10);
  // A negative count is no size.
  const long long expected = read < 0 ? 0 : read;
  FUZZ_CHECK(dc::parse_block_count(copy) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  dc::PartitionWords words;
  quarn::fuzz::for_each_piece(data, size, dc::kPartitionLineLen, [&](std::string_view piece, char*) {
    dc::parse_partition_words(piece, words);
    FUZZ_CHECK(terminated(words.major) && terminated(words.minor) && terminated(words.blocks) &&
               terminated(words.name));
    for (const std::string_view w : {quarn::text::field_text(words.major), quarn::text::field_text(words.minor),
                                     quarn::text::field_text(words.blocks), quarn::text::field_text(words.name)})
      FUZZ_CHECK(!has_blank(w));
    check_count(quarn::text::field_text(words.blocks));
    check_count(piece);
  });
  return 0;
}
