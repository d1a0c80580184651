// Integers as printf writes them, without printf: the report and the mount
// dates put thousands of them out per pass, and each vsnprintf costs more
// than the rest of its line.
#pragma once

#include <cstddef>
#include <span>

namespace quarn::text {

// The longest text either writes: "-9223372036854775808", 20 hexadecimal
// digits being more than a 64-bit number has.
inline constexpr std::size_t kNumberTextMax = 20;

// v as "%lld" gives it, at the start of out, no terminator. Returns its
// length, or 0 (and out untouched) when it does not fit.
std::size_t decimal_into(std::span<char> out, long long v);

// v as "%0*llx" gives it with min_digits as the width (lower case, padded
// with zeros, never cut), at the start of out, no terminator. Returns its
// length, or 0 (and out untouched) when it does not fit.
std::size_t hex_into(std::span<char> out, unsigned long long v, std::size_t min_digits);

}  // namespace quarn::text
