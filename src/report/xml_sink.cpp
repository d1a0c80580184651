#include "report/xml_sink.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "text/field.h"
#include "text/number_text.h"

namespace quarn::report {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The bytes that go out as they are in every value: ASCII but the control
// bytes (tab excepted) and & < >. Most values are nothing else, and are
// passed over a machine word at a time.
bool is_plain(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 0x20 && b < 0x80 && b != '&' && b != '<' && b != '>') || b == '\t';
}

using Word = unsigned long;
constexpr Word kEveryByte = ~Word{0} / 0xFF;  // 0x0101...

constexpr Word every_byte(unsigned char c) { return kEveryByte * c; }

// The high bit of each byte of w that is not plain, tab included (a tab
// stops the word, and the byte loop lets it go as it is). Each test adds to
// the low seven bits alone, so no carry crosses into the next byte and
// every byte's answer is exact: a sum's high bit is set where the byte is
// at least 0x20, and where it differs from '&', and from '<' and '>'
// (which differ in one bit, so one test finds both).
constexpr Word not_plain(Word w) {
  const Word low = w & every_byte(0x7F);
  const Word printable = low + every_byte(0x80 - 0x20);
  const Word not_amp = (low ^ every_byte('&')) + every_byte(0x7F);
  const Word not_angle = ((low | every_byte(0x02)) ^ every_byte('>')) + every_byte(0x7F);
  return (~(printable & not_amp & not_angle) | w) & every_byte(0x80);
}

// Where in memory order the first byte that mask marks lies.
std::size_t first_marked(Word mask) {
  if constexpr (std::endian::native == std::endian::little) return std::countr_zero(mask) / 8;
  return std::countl_zero(mask) / 8;
}

// Length of the run of plain bytes that text begins with. With to, each
// byte read is also copied there, the run's and those behind it up to the
// end of the word or text it stopped in: a caller that finds the run ends
// the text has its copy without reading it twice.
[[gnu::always_inline]] inline std::size_t plain_run(std::string_view text, char* to = nullptr) {
  std::size_t i = 0;
  for (; text.size() - i >= sizeof(Word); i += sizeof(Word)) {
    Word w;
    std::memcpy(&w, text.data() + i, sizeof w);
    if (to) std::memcpy(to + i, &w, sizeof w);
    if (const Word mask = not_plain(w)) return i + first_marked(mask);
  }
  for (; i < text.size() && is_plain(text[i]); ++i) {
    if (to) to[i] = text[i];
  }
  return i;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at the start of text that XML 1.0
// accepts as a character, or 0. Only called for bytes >= 0x80.
std::size_t xml_sequence_length(std::string_view text) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  std::size_t len;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    if (lead == 0xE0) low = 0xA0;    // overlong
    if (lead == 0xED) high = 0x9F;   // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    if (lead == 0xF0) low = 0x90;    // overlong
    if (lead == 0xF4) high = 0x8F;   // above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < len) return 0;
  if (at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < len; ++i) {
    if (!is_continuation(at(i))) return 0;
  }
  // U+FFFE and U+FFFF are not XML characters.
  if (len == 3 && lead == 0xEF && at(1) == 0xBF && at(2) >= 0xBE) return 0;
  return len;
}

// The reference or replacement an ASCII byte needs, or empty when it goes as is.
std::string_view ascii_escape(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    case '\t': return {};
    default: break;
  }
  return static_cast<unsigned char>(c) < 0x20 ? kReplacement : std::string_view();
}

}  // namespace

void XmlSink::put_across(std::string_view text) {
  while (!text.empty()) {
    if (used_ == buf_.size() && !flush()) return;
    const std::size_t n = std::min(text.size(), buf_.size() - used_);
    std::memcpy(buf_.data() + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
  }
}

bool XmlSink::flush() {
  if (used_ > 0 && ok_) ok_ = emit_(context_, std::string_view(buf_.data(), used_));
  used_ = 0;
  return ok_;
}

// Sends text with the characters that swap_at names replaced: swap_at(i,
// len, pair) gives what goes out for the character at i (empty: the character
// itself) and sets len to its length in bytes; pair is room for a swap of two
// bytes. It is asked only about the bytes the scan for plain runs stops at.
template <class SwapAt>
void XmlSink::put_swapped(std::string_view text, SwapAt swap_at) {
  std::size_t plain = 0;  // start of the run that goes out unchanged
  std::size_t i = 0;
  for (;;) {
    i += plain_run(quarn::text::slice(text, i));
    if (i == text.size()) break;
    std::size_t len = 1;
    char pair[2];
    const std::string_view swap = swap_at(i, len, pair);
    if (!swap.empty()) {
      put(quarn::text::slice(text, plain, i - plain));
      put(swap);
      plain = i + len;
    }
    i += len;
  }
  put(quarn::text::slice(text, plain));
}

void XmlSink::value(std::string_view text) {
  put_swapped(text, [text](std::size_t i, std::size_t& len, char*) -> std::string_view {
    if (static_cast<unsigned char>(text[i]) < 0x80) return ascii_escape(text[i]);
    len = xml_sequence_length(quarn::text::slice(text, i));
    if (len > 0) return {};
    len = 1;
    return kReplacement;
  });
}

void XmlSink::field_value(std::span<const char> field) {
  // The terminator is not plain, so the run ends at it: a field of plain
  // text is measured, checked and copied in the one pass.
  if (buf_.size() - used_ >= field.size()) {
    const std::size_t n = plain_run(std::string_view(field.data(), field.size()), buf_.data() + used_);
    if (n == field.size() || field[n] == '\0') {
      used_ += n;
      return;
    }
  }
  value(std::string_view(field.data(), ::strnlen(field.data(), field.size())));
}

void XmlSink::latin1_value(std::string_view text) {
  put_swapped(text, [text](std::size_t i, std::size_t&, char* pair) -> std::string_view {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) return ascii_escape(text[i]);
    // U+0080 to U+00FF: two bytes of UTF-8.
    pair[0] = static_cast<char>(0xC0 | (c >> 6));
    pair[1] = static_cast<char>(0x80 | (c & 0x3F));
    return std::string_view(pair, 2);
  });
}

void XmlSink::decimal(long long v) {
  if (buf_.size() - used_ >= text::kNumberTextMax) {
    used_ += text::decimal_into(buf_.subspan(used_), v);
    return;
  }
  char digits[text::kNumberTextMax];
  put(std::string_view(digits, text::decimal_into(digits, v)));
}

void XmlSink::hex(unsigned long v, std::size_t min_digits) {
  char digits[text::kNumberTextMax];
  put(std::string_view(digits, text::hex_into(digits, v, min_digits)));
}

}  // namespace quarn::report
