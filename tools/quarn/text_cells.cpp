#include "text_cells.h"

#include "json.h"

namespace quarn::cli {

std::string printable(std::string_view text) {
  std::string out = valid_utf8(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return out;
}

std::size_t display_width(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string cut_to_width(const std::string& text, std::size_t width) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == width) return text.substr(0, i);
  }
  return text;
}

std::string blkid_escaped(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 128) {
      out += "M-";
      c -= 128;
    }
    if (c < 0x20 || c == 0x7F) {
      out += '^';
      c ^= 0x40;
    } else if (c == '"' || c == '\\') {
      out += '\\';
    }
    out += static_cast<char>(c);
  }
  return out;
}

std::string pair_key(std::string_view column) {
  std::string out(column);
  for (char& c : out) {
    if (c == ':') c = '_';
  }
  return out;
}

}  // namespace quarn::cli
