#include "text/field.h"

#include <cstdio>

namespace quarn::text {

bool format_into(std::span<char> dst, const char* fmt, ...) {
  if (dst.empty()) return false;
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(dst.data(), dst.size(), fmt, args);
  va_end(args);
  return n >= 0 && static_cast<std::size_t>(n) < dst.size();
}

}  // namespace quarn::text
