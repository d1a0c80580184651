// The password hint as the drive-security tool writes it: 16-bit
// little-endian code units, ended by a unit of two zero bytes or by the end of
// the file.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace quarn::security {

// At most this many bytes of the hint file are read: 128 units.
inline constexpr std::size_t kHintFileBytes = 256;
// The decoded hint with its NUL: what Get_Password_Hint's caller provides.
inline constexpr std::size_t kHintTextLen = kHintFileBytes / 2 + 1;

// Keeps the low byte of each unit, in order, up to the first unit whose low
// byte is zero: characters up to U+00FF come through as ISO 8859-1, others as
// their low byte alone. No byte-order mark is recognised. Writes the text
// NUL-terminated into out (cut to fit) and returns it.
std::string_view decode_hint(std::span<const std::byte> raw, std::span<char> out);

}  // namespace quarn::security
