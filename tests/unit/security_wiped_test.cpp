// The holder of secret bytes: what it held is gone once it is destroyed, on
// any way out of the scope that holds it.
#include <cstring>
#include <new>

#include <gtest/gtest.h>

#include "security/store_line.h"
#include "security/wiped.h"

namespace {

namespace sec = quarn::security;

// The holder lives in storage the test owns, so the bytes can be looked at
// after its destructor ran.
template <class T, class Fill>
bool leaves_only_zeros(Fill fill) {
  alignas(sec::Wiped<T>) unsigned char storage[sizeof(sec::Wiped<T>)];
  auto* held = new (storage) sec::Wiped<T>;
  fill(held->get());
  bool filled = false;
  for (unsigned char b : storage) filled = filled || b != 0;
  held->~Wiped();
  bool zero = true;
  for (unsigned char b : storage) zero = zero && b == 0;
  return filled && zero;
}

TEST(Wiped, DestructionClearsEveryByte) {
  EXPECT_TRUE((leaves_only_zeros<char[64]>([](char (&b)[64]) { std::memset(b, 'p', sizeof b); })));
  EXPECT_TRUE((leaves_only_zeros<sec::StoreWords>([](sec::StoreWords& w) {
    std::strcpy(w.serial, "NAS1");
    std::strcpy(w.encoded, "c2VjcmV0");
  })));
}

TEST(Wiped, StartsCleared) {
  sec::Wiped<char[16]> held;
  for (char c : held.get()) EXPECT_EQ(c, '\0');
}

}  // namespace
