#include "platform/root.h"

#include <cstdlib>
#include <cstring>

#include "trace/trace.h"

namespace quarn::platform {

namespace {

// Said once for each root refused in a row, not for each of the many paths a
// pass resolves under it.
void trace_refused_root(std::string_view prefix) {
  static char last[64];
  static std::size_t last_len = 0;
  const std::size_t n = prefix.size() < sizeof last ? prefix.size() : sizeof last;
  if (n == last_len && std::memcmp(last, prefix.data(), n) == 0) return;
  std::memcpy(last, prefix.data(), n);
  last_len = n;
  QUARN_TRACE("QUARN_SYSROOT=%.*s is not an absolute path: nothing under it is read or run\n",
              static_cast<int>(prefix.size()), prefix.data());
}

std::string_view read_root() {
  const char* value = secure_getenv("QUARN_SYSROOT");
  return value ? std::string_view(value) : std::string_view();
}

// The reading of the outermost live scope. Nothing in the library changes
// the environment, so it stands for the whole scope.
std::string_view scoped_prefix;

}  // namespace

int RootMemory::depth = 0;
void RootMemory::begin() { scoped_prefix = read_root(); }
void RootMemory::end() { scoped_prefix = {}; }

std::optional<std::string_view> root() {
  // The root is the caller's environment, which tests and replay tools change
  // between scans: read on every call outside a scope.
  const std::string_view prefix = RootScope::open() ? scoped_prefix : read_root();
  // A relative root would move the tree to wherever the caller happens to
  // be, and one like "-c" turns a tool's path argument into an option
  // ("blkid -c/dev/sdb1" writes its cache over the device node).
  if (!prefix.empty() && prefix.front() != '/') {
    trace_refused_root(prefix);
    return std::nullopt;
  }
  return prefix;
}

bool resolve(std::string_view path, std::span<char> out) { return resolve_in(path, {}, out); }

bool resolve_in(std::string_view dir, std::string_view name, std::span<char> out) {
  if (!out.empty()) out[0] = '\0';
  // Only absolute paths belong to the appliance's tree; a caller's relative
  // path (a lock file in its working directory) stays where the caller is.
  std::string_view prefix;
  if (dir.starts_with('/')) {
    const auto under = root();
    if (!under) return false;
    prefix = *under;
  }
  const std::size_t len = prefix.size() + dir.size() + name.size();
  if (out.empty() || len >= out.size()) return false;
  char* at = out.data();
  // An unset root, like an empty name, is a null view: memcpy must not see
  // its pointer.
  const auto put = [&at](std::string_view part) {
    if (!part.empty()) at = static_cast<char*>(std::memcpy(at, part.data(), part.size())) + part.size();
  };
  put(prefix);
  put(dir);
  put(name);
  *at = '\0';
  return true;
}

}  // namespace quarn::platform
