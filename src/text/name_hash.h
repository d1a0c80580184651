// One hash for the tables that look names up by their text (kernel names,
// mount names' keys): FNV-1a, short and even enough for names of a few
// characters.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarn::text {

inline uint32_t name_hash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

}  // namespace quarn::text
