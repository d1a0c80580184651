// Serials that a device reports as the hexadecimal codes of their characters.
#pragma once

namespace quarn::text {

// Replaces the serial by the characters its hexadecimal pairs encode when
// every pair is a printable code (a trailing odd digit is ignored); true
// then. Otherwise leaves it and returns false. Nothing is traced.
bool decode_hex_serial(char* serial);

// The trace line that tells of a decoded serial.
void trace_decoded_serial(const char* serial);

}  // namespace quarn::text
