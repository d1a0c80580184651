// The scan that lets most of a report's values go out without a look at
// each byte: printable ASCII but & < > needs no escaping, and is found a
// machine word at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace quarn::report {

// A byte that goes out as it is in every value. Others may too (a tab, a
// whole UTF-8 character); the escaping decides those.
inline bool is_plain(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x20 && b < 0x80 && b != '&' && b != '<' && b != '>';
}

namespace plain_detail {

using Word = unsigned long;
inline constexpr Word kEveryByte = ~Word{0} / 0xFF;  // 0x0101...

constexpr Word every_byte(unsigned char c) { return kEveryByte * c; }

// The high bit of each byte of w that is not plain. Each test adds to the
// low seven bits alone, so no carry crosses into the next byte and every
// byte's answer is exact: a sum's high bit is set where the byte is at
// least 0x20, where it differs from '&', and where it differs from '<' and
// '>' (which differ in one bit, so one test finds both).
constexpr Word not_plain(Word w) {
  const Word low = w & every_byte(0x7F);
  const Word printable = low + every_byte(0x80 - 0x20);
  const Word not_amp = (low ^ every_byte('&')) + every_byte(0x7F);
  const Word not_angle = ((low | every_byte(0x02)) ^ every_byte('>')) + every_byte(0x7F);
  return (~(printable & not_amp & not_angle) | w) & every_byte(0x80);
}

// Where in memory order the first byte that mask marks lies.
inline std::size_t first_marked(Word mask) {
  if constexpr (std::endian::native == std::endian::little) return std::countr_zero(mask) / 8;
  return std::countl_zero(mask) / 8;
}

}  // namespace plain_detail

// Length of the run of plain bytes that text begins with. With to, what is
// read is also copied there: the run, and behind it what else of the word
// it stopped in lay inside text, never more than text.size() bytes. A
// caller that finds the run is the whole text has its copy without reading
// it twice.
[[gnu::always_inline]] inline std::size_t plain_run(std::string_view text, char* to = nullptr) {
  using plain_detail::Word;
  std::size_t i = 0;
  for (; text.size() - i >= sizeof(Word); i += sizeof(Word)) {
    Word w;
    std::memcpy(&w, text.data() + i, sizeof w);
    if (to) std::memcpy(to + i, &w, sizeof w);
    if (const Word mask = plain_detail::not_plain(w)) return i + plain_detail::first_marked(mask);
  }
  for (; i < text.size() && is_plain(text[i]); ++i) {
    if (to) to[i] = text[i];
  }
  return i;
}

}  // namespace quarn::report
