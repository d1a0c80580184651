// Memory that held a secret is cleared when its holder goes, on every way out
// of the function: a later call's frame, a crash dump or a core file of the
// caller would otherwise still show another disk's password. explicit_bzero,
// because a plain memset of memory about to die is a store the compiler may
// drop.
#pragma once

#include <cstring>
#include <span>
#include <string.h>
#include <type_traits>

namespace quarn::security {

template <class T>
class Wiped {
  static_assert(std::is_trivially_copyable_v<T>, "only plain bytes can be wiped");

 public:
  Wiped() = default;
  ~Wiped() { ::explicit_bzero(&value_, sizeof value_); }
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;

  T& get() { return value_; }
  const T& get() const { return value_; }

 private:
  T value_{};
};

}  // namespace quarn::security
