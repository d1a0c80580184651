#include "security/hint_text.h"

namespace quarn::security {

std::string_view decode_hint(std::span<const std::byte> raw, std::span<char> out) {
  if (out.empty()) return {};
  std::size_t len = 0;
  for (std::size_t i = 0; i < raw.size() && len + 1 < out.size(); i += 2) {
    const char low = static_cast<char>(raw[i]);
    // A unit whose low byte is zero ends the text, whatever its high byte.
    if (low == '\0') break;
    out[len++] = low;
  }
  out[len] = '\0';
  return std::string_view(out.data(), len);
}

}  // namespace quarn::security
