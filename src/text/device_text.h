// The texts devices and the kernel report, made fit for the table: names with
// the characters that would break a share or a path replaced, serials that
// devices give as hexadecimal decoded. The exported functions of the same
// names are wrappers over these.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace quarn::text {

// Every character that a share name, a path or the XML report cannot carry,
// replaced by '_' in place.
void replace_reserved(std::span<char> text);

// Copies src into dst as copy_into does, reserved characters replaced.
void copy_name(std::span<char> dst, std::string_view src);

// Longest decoded serial (buffer with its NUL).
inline constexpr std::size_t kDecodedSerialLen = 128;

// A serial written as hexadecimal pairs of printable characters, decoded into
// out (cut at its width); nullopt when any pair is not one, and the serial
// then stands as it is. A trailing odd character is dropped.
std::optional<std::string_view> decode_hex_serial(std::string_view serial,
                                                  std::span<char, kDecodedSerialLen> out);

// The same decoding without its trace line, for a reader that emits the line
// itself where it belongs among its own; and that line.
std::optional<std::string_view> decode_hex_serial_untraced(std::string_view serial,
                                                           std::span<char, kDecodedSerialLen> out);
void trace_decoded_serial(std::string_view decoded);

// Copies a serial into dst, decoded where it decodes.
void copy_serial(std::span<char> dst, std::string_view serial);

}  // namespace quarn::text
