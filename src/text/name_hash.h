// One hash for the tables that look names up by their text (kernel names,
// mount names' keys): FNV-1a, short and even enough for names of a few
// characters; and the comparison each hit makes.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarn::text {

inline uint32_t name_hash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

// Whether two names are the same text. The tables compare a name of a few
// characters on each hit, and a plain walk there costs less than the call to
// the C library's memcmp that operator== makes.
inline bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace quarn::text
