#include "report/xml_sink.h"

#include <algorithm>
#include <cstring>

#include "report/plain_run.h"
#include "text/field.h"
#include "text/number_text.h"

namespace quarn::report {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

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

void XmlSink::escaped_field_value(std::span<const char> field) {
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
