#include "text/field.h"
#include "report/xml_sink.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace quarn::report {
namespace {

constexpr std::size_t kNumberLineLen = 128;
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

void XmlSink::put(std::string_view text) {
  while (!text.empty()) {
    if (used_ == sizeof buf_ && !flush()) return;
    const std::size_t n = std::min(text.size(), sizeof buf_ - used_);
    std::memcpy(buf_ + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
  }
}

bool XmlSink::flush() {
  if (used_ > 0 && ok_) ok_ = emit_(context_, std::string_view(buf_, used_));
  used_ = 0;
  return ok_;
}

void XmlSink::markup(std::string_view text) { put(text); }

// Sends text with the characters that swap_at names replaced: swap_at(i,
// len, pair) gives what goes out for the character at i (empty: the character
// itself) and sets len to its length in bytes; pair is room for a swap of two
// bytes.
template <class SwapAt>
void XmlSink::put_swapped(std::string_view text, SwapAt swap_at) {
  std::size_t plain = 0;  // start of the run that goes out unchanged
  std::size_t i = 0;
  while (i < text.size()) {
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

void XmlSink::number(const char* fmt, ...) {
  // Wide enough for the longest element name with a 64-bit number.
  char line[kNumberLineLen];
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  if (n > 0) put(std::string_view(line, std::min(static_cast<std::size_t>(n), sizeof line - 1)));
}

}  // namespace quarn::report
