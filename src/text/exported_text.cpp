// The exported text functions: normalising what devices and the kernel
// report, and the size text shown to users. Thin wrappers where the library
// itself works on views.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "quarn.h"
#include "text/device_text.h"
#include "text/field.h"
#include "text/scan_format.h"
#include "trace/trace.h"

extern "C" {

void Clean_End_Character(char* text) {
  if (!text) return;
  text[quarn::text::trim_line_end(text).size()] = '\0';
}

int LIB_Convert_Char(char* text) {
  if (!text) return 0;
  const std::size_t n = std::strlen(text);
  quarn::text::replace_reserved(std::span(text, n));
  return static_cast<int>(n);
}

void Convert_Serail_Number(char* serial) {
  if (!serial) return;
  char decoded[quarn::text::kDecodedSerialLen];
  // The decoded text is never longer than the serial it replaces.
  if (const auto text = quarn::text::decode_hex_serial(serial, decoded))
    std::memcpy(serial, text->data(), text->size() + 1);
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
