// Every absolute path the library touches is resolved here, under $QUARN_SYSROOT
// when it is set: that is what lets a captured appliance be replayed on a
// workstation and lets the tests run the real code on a fixture tree.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/call_scope.h"

namespace quarn::platform {

// Longest resolved path, root included.
inline constexpr std::size_t kPathMax = 4096;

// The root prefix: empty when $QUARN_SYSROOT is unset or empty; nullopt when
// it does not begin with '/' (traced once), and then nothing under it exists
// and no path argument is built from it, so none can begin with '-'.
std::optional<std::string_view> root();

// While a RootScope lives, root() answers from one reading of
// $QUARN_SYSROOT, made when the outermost scope began: each reading walks the
// whole environment. Outside any, every root() reads it.
struct RootMemory {
  static int depth;
  static void begin();
  static void end();
};
using RootScope = CallScope<RootMemory>;

// Writes root() + path into out (a relative path is taken as it is), NUL-terminated. False when it does not fit:
// a cut path would name a different file, so callers then skip the item. False
// too for every absolute path while the root is refused.
bool resolve(std::string_view path, std::span<char> out);

// resolve(dir + name), without the joined path held anywhere first: a path
// built from a directory and a name needs no second buffer of kPathMax.
bool resolve_in(std::string_view dir, std::string_view name, std::span<char> out);

// A resolved path held on the stack.
class RootedPath {
 public:
  explicit RootedPath(std::string_view path) : ok_(resolve(path, buf_)) {}
  bool ok() const { return ok_; }
  const char* c_str() const { return buf_; }

 private:
  char buf_[kPathMax];
  bool ok_;
};

}  // namespace quarn::platform
