// The library's base64 against the C library's resolver routines it replaced:
// every stored password must read back, and every text they refused must
// stay refused, byte for byte and limit for limit.
#include <cstdint>
#include <cstring>
#include <resolv.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarn.h"

namespace {

// Texts near the edges of the grammar: padding, blanks, bits left over by the
// padding, stray characters, and sizes around what each group needs.
std::vector<std::string> texts() {
  std::vector<std::string> t = {
      "", "QUJD", "QUI=", "QQ==", "QR==", "QUJ=", "QU*=", "c2VjcmV0", " Q U J D ", "QUJD\n", "QQ= =", "QQ==x",
      "QQ== \t", "QQ=", "Q===", "=", "QUJDRA==", "QUJDRA=", "QUJDREU=", "QUJDREV=", "\x80QUJD", "QUJD\xff",
  };
  // A fixed pseudo-random walk over a small alphabet, so the run is the same
  // every time and reaches combinations no table would list.
  const char alphabet[] = "AQgw/+09=  \n*";
  uint32_t x = 12345;
  for (int i = 0; i < 3000; ++i) {
    std::string s;
    const int len = static_cast<int>(x % 13);
    for (int k = 0; k < len; ++k) {
      x = x * 1103515245u + 12345u;
      s += alphabet[(x >> 16) % (sizeof alphabet - 1)];
    }
    x = x * 1103515245u + 12345u;
    t.push_back(s);
  }
  return t;
}

TEST(Base64, DecodesAndRefusesAsTheResolverRoutines) {
  for (const std::string& text : texts()) {
    for (int size : {1, 2, 3, 4, 5, 6, 8, 64}) {
      unsigned char ref[64];
      char got[64];
      std::memset(ref, 0x5a, sizeof ref);
      std::memset(got, 0x5a, sizeof got);
      const int want = b64_pton(text.c_str(), ref, static_cast<size_t>(size));
      ASSERT_EQ(LIB_USB_Decode_b64(got, text.c_str(), size), want) << '"' << text << "\" size " << size;
      if (want >= 0) {
        EXPECT_EQ(std::memcmp(got, ref, static_cast<std::size_t>(want)), 0) << text;
      }
    }
  }
}

TEST(Base64, EncodesAsTheResolverRoutines) {
  for (const std::string& text : {std::string(), std::string("a"), std::string("ab"), std::string("abc"),
                                  std::string("secret"), std::string(45, 'z'), std::string("\xff\x80\x01")}) {
    for (int size : {1, 4, 5, 8, 9, 60, 61, 64}) {
      char ref[64];
      char got[64];
      const int want = b64_ntop(reinterpret_cast<const unsigned char*>(text.data()), text.size(), ref,
                                static_cast<size_t>(size));
      ASSERT_EQ(LIB_USB_Encode_b64(got, text.c_str(), size), want) << text << " size " << size;
      if (want >= 0) {
        EXPECT_STREQ(got, ref) << text;
      }
    }
  }
}

}  // namespace
