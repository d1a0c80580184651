// Directory listings, read with the directory calls instead of ls(1).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace quarn::platform {

// An open directory, read entry by entry in the kernel's order.
class DirStream {
 public:
  explicit DirStream(std::string_view path);
  ~DirStream();
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;

  bool ok() const { return dir_ != nullptr; }
  // Next entry name, "." and ".." included; empty at the end.
  std::string_view next();

 private:
  void* dir_;
};

// The entry that `ls` would print first (names starting with '.' hidden,
// byte order as in the C locale), cut to fit out and NUL-terminated. Empty
// when the directory is empty or cannot be opened, as ls then prints nothing.
std::string_view first_entry(std::string_view path, std::span<char> out);

}  // namespace quarn::platform
