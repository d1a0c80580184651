// Base64 as the password store has always held it: the standard alphabet with
// '=' padding; white space between the characters is skipped on reading. The
// limits are the resolver routines' the store was first written with, so
// every stored entry reads back as before: the encoder wants room for the
// NUL, the decoder writes no NUL and refuses padding that leaves bits set.
#pragma once

#include <span>
#include <string_view>

namespace quarn::security {

// The encoded text and its NUL in dst; its length, or -1 when dst is too small.
int encode_base64(std::span<const unsigned char> src, std::span<char> dst);

// The decoded bytes of the NUL-terminated src in dst; their count, or -1
// when src is no base64 or dst is too small.
int decode_base64(const char* src, std::span<unsigned char> dst);

}  // namespace quarn::security
