// The library's own base64: the C library's resolver routines are glibc's
// private symbols in libresolv, which other C libraries do not have.
#include "security/base64.h"

#include <cstring>

#include "quarn.h"
#include "text/scan_format.h"

namespace quarn::security {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';

int value_of(char c) {
  const char* p = c == '\0' ? nullptr : std::strchr(kAlphabet, c);
  return p ? static_cast<int>(p - kAlphabet) : -1;
}

// Only blanks may follow the padding.
bool only_blanks(const char* s) {
  for (; *s; ++s) {
    if (!text::is_blank(*s)) return false;
  }
  return true;
}

}  // namespace

int encode_base64(std::span<const unsigned char> src, std::span<char> dst) {
  std::size_t n = 0;
  std::size_t i = 0;
  for (; i + 3 <= src.size(); i += 3) {
    if (n + 4 > dst.size()) return -1;
    const unsigned v = (src[i] << 16) | (src[i + 1] << 8) | src[i + 2];
    for (int k = 0; k < 4; ++k) dst[n++] = kAlphabet[(v >> (18 - 6 * k)) & 0x3f];
  }
  if (i < src.size()) {
    if (n + 4 > dst.size()) return -1;
    const bool two = i + 1 < src.size();
    const unsigned v = (src[i] << 16) | (two ? src[i + 1] << 8 : 0);
    dst[n++] = kAlphabet[(v >> 18) & 0x3f];
    dst[n++] = kAlphabet[(v >> 12) & 0x3f];
    dst[n++] = two ? kAlphabet[(v >> 6) & 0x3f] : kPad;
    dst[n++] = kPad;
  }
  if (n >= dst.size()) return -1;
  dst[n] = '\0';
  return static_cast<int>(n);
}

int decode_base64(const char* src, std::span<unsigned char> dst) {
  int state = 0;
  std::size_t n = 0;
  char c = '\0';
  while ((c = *src++) != '\0') {
    if (text::is_blank(c)) continue;
    if (c == kPad) break;
    const int v = value_of(c);
    if (v < 0) return -1;
    switch (state) {
      case 0:
        if (n >= dst.size()) return -1;
        dst[n] = static_cast<unsigned char>(v << 2);
        break;
      case 1:
        if (n + 1 >= dst.size()) return -1;
        dst[n++] |= static_cast<unsigned char>(v >> 4);
        dst[n] = static_cast<unsigned char>((v & 0x0f) << 4);
        break;
      case 2:
        if (n + 1 >= dst.size()) return -1;
        dst[n++] |= static_cast<unsigned char>(v >> 2);
        dst[n] = static_cast<unsigned char>((v & 0x03) << 6);
        break;
      default:
        if (n >= dst.size()) return -1;
        dst[n++] |= static_cast<unsigned char>(v);
        break;
    }
    state = (state + 1) % 4;
  }
  if (c != kPad) return state == 0 ? static_cast<int>(n) : -1;
  // Padding: one '=' after three characters of a group, two after two; the
  // bits it leaves over must be zero, or the text was not written by an
  // encoder.
  if (state < 2) return -1;
  if (state == 2) {
    while (*src && text::is_blank(*src)) ++src;
    if (*src++ != kPad) return -1;
  }
  if (!only_blanks(src) || dst[n] != 0) return -1;
  return static_cast<int>(n);
}

}  // namespace quarn::security

extern "C" {

int LIB_USB_Encode_b64(char* dst, const char* src, int dst_size) {
  if (!dst || !src || dst_size <= 0) return -1;
  return quarn::security::encode_base64(
      std::span(reinterpret_cast<const unsigned char*>(src), std::strlen(src)),
      std::span(dst, static_cast<std::size_t>(dst_size)));
}

int LIB_USB_Decode_b64(char* dst, const char* src, int dst_size) {
  if (!dst || !src || dst_size <= 0) return -1;
  return quarn::security::decode_base64(src, std::span(reinterpret_cast<unsigned char*>(dst),
                                                       static_cast<std::size_t>(dst_size)));
}

}  // extern "C"
