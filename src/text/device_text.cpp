#include "text/device_text.h"

#include <cstring>

#include "text/field.h"
#include "text/scan_format.h"
#include "trace/trace.h"

namespace quarn::text {
namespace {

constexpr char kReplaced[] = "~`!@#$%^&*()+={}[]|:;',.<>?/ \\\"";

}  // namespace

void replace_reserved(std::span<char> text) {
  for (char& c : text) {
    if (c == '\0') break;
    if (std::strchr(kReplaced, c)) c = '_';
  }
}

void copy_name(std::span<char> dst, std::string_view src) {
  const std::size_t n = copy_into(dst, src);
  replace_reserved(dst.first(n));
}

std::optional<std::string_view> decode_hex_serial_untraced(std::string_view serial,
                                                           std::span<char, kDecodedSerialLen> out) {
  const std::size_t pairs = serial.size() / 2;
  std::size_t n = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    const int hi = digit_value(serial[2 * i], 16);
    const int lo = digit_value(serial[2 * i + 1], 16);
    const int code = hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
    if (code < 0x20 || code > 0x7E) return std::nullopt;
    if (n < out.size() - 1) out[n++] = static_cast<char>(code);
  }
  out[n] = '\0';
  return std::string_view(out.data(), n);
}

void trace_decoded_serial(std::string_view decoded) {
  QUARN_TRACE("Convert serial_num => %.*s\n", static_cast<int>(decoded.size()), decoded.data());
}

std::optional<std::string_view> decode_hex_serial(std::string_view serial,
                                                  std::span<char, kDecodedSerialLen> out) {
  const auto decoded = decode_hex_serial_untraced(serial, out);
  if (decoded) trace_decoded_serial(*decoded);
  return decoded;
}

void copy_serial(std::span<char> dst, std::string_view serial) {
  char decoded[kDecodedSerialLen];
  const auto text = decode_hex_serial(serial, decoded);
  copy_into(dst, text ? *text : serial);
}

}  // namespace quarn::text
