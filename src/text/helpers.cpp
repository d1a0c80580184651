// Normalisation of the texts that devices and the kernel report, and the size
// text shown to users.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "quarn.h"
#include "text/field.h"
#include "text/scan_format.h"
#include "text/serial.h"
#include "trace/trace.h"

namespace {

constexpr char kReplaced[] = "~`!@#$%^&*()+={}[]|:;',.<>?/ \\\"";

}  // namespace

namespace quarn::text {

bool decode_hex_serial(char* serial) {
  if (!serial) return false;
  char decoded[128];
  const std::size_t pairs = std::strlen(serial) / 2;
  std::size_t out = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    const int hi = digit_value(serial[2 * i], 16);
    const int lo = digit_value(serial[2 * i + 1], 16);
    const int code = hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
    if (code < 0x20 || code > 0x7E) return false;
    if (out < sizeof decoded - 1) decoded[out++] = static_cast<char>(code);
  }
  decoded[out] = '\0';
  // The decoded text is never longer than the serial it replaces.
  std::memcpy(serial, decoded, out + 1);
  return true;
}

void trace_decoded_serial(const char* serial) { QUARN_TRACE("Convert serial_num => %s\n", serial); }

}  // namespace quarn::text

extern "C" {

void Clean_End_Character(char* text) {
  if (!text) return;
  text[quarn::text::trim_line_end(text).size()] = '\0';
}

int LIB_Convert_Char(char* text) {
  if (!text) return 0;
  int n = 0;
  for (char* p = text; *p; ++p, ++n) {
    if (std::strchr(kReplaced, *p)) *p = '_';
  }
  return n;
}

void Convert_Serail_Number(char* serial) {
  if (quarn::text::decode_hex_serial(serial)) quarn::text::trace_decoded_serial(serial);
}

void Convert_Units(uint64_t size_kib, char* out) {
  if (!out) return;
  const char* unit;
  float scale;
  if (size_kib >= (1u << 20)) {
    unit = "GB";
    scale = 1.0f / 1048576.0f;
  } else if (size_kib >= 1024) {
    unit = "MB";
    scale = 1.0f / 1024.0f;
  } else {
    return;
  }
  // Single precision first: the size texts users have always seen are the
  // nearest float, e.g. 1,953,514,584 KiB is "1863.02 GB".
  const float value = static_cast<float>(size_kib) * scale;
  quarn::text::format_into(std::span(out, QUARN_SIZE_TEXT_LEN), "%2.2f %s", static_cast<double>(value), unit);
  QUARN_TRACE("USB Disk Size = \"%2.2f %s\"\n", static_cast<double>(value), unit);
}

}  // extern "C"
