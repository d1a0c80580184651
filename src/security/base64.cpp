// Passwords are kept in the store as base64, through the C library's
// resolver routines.
#include <cstring>
#include <resolv.h>

#include "quarn.h"

extern "C" {

int LIB_USB_Encode_b64(char* dst, const char* src, int dst_size) {
  if (!dst || !src || dst_size <= 0) return -1;
  return __b64_ntop(reinterpret_cast<const unsigned char*>(src), std::strlen(src), dst,
                    static_cast<size_t>(dst_size));
}

int LIB_USB_Decode_b64(char* dst, const char* src, int dst_size) {
  if (!dst || !src || dst_size <= 0) return -1;
  return __b64_pton(src, reinterpret_cast<unsigned char*>(dst), static_cast<size_t>(dst_size));
}

}  // extern "C"
