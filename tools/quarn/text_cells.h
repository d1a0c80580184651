// Texts as they meet a terminal or a shell: widths in characters, cutting,
// and the escapes of each output form.
#pragma once

#include <string>
#include <string_view>

namespace quarn::cli {

// Device texts reach a terminal: control characters (an escape sequence in a
// vendor string) become '?', bytes that are not UTF-8 become U+FFFD.
std::string printable(std::string_view text);

// Characters, not bytes, so UTF-8 text lines up.
std::size_t display_width(std::string_view text);
// At most `width` characters, never splitting one.
std::string cut_to_width(const std::string& text, std::size_t width);

// A value as blkid prints it between double quotes: '"' and '\' get a
// backslash, bytes from 128 on are written "M-" and the byte less 128, and
// control bytes '^' and the byte xor 0x40.
std::string blkid_escaped(std::string_view text);
// A column name as a shell variable name: VID:PID -> VID_PID.
std::string pair_key(std::string_view column);

}  // namespace quarn::cli
