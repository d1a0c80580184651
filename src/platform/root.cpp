#include "platform/root.h"

#include <cstdlib>
#include <cstring>

namespace quarn::platform {

std::string_view root() {
  // Read on every call: the root is the caller's environment, which tests and
  // replay tools change between scans.
  const char* value = secure_getenv("QUARN_SYSROOT");
  return value ? std::string_view(value) : std::string_view();
}

bool resolve(std::string_view path, std::span<char> out) {
  // Only absolute paths belong to the appliance's tree; a caller's relative
  // path (a lock file in its working directory) stays where the caller is.
  const std::string_view prefix = path.starts_with('/') ? root() : std::string_view();
  if (out.empty() || prefix.size() + path.size() >= out.size()) {
    if (!out.empty()) out[0] = '\0';
    return false;
  }
  // An unset root is a null view: memcpy must not see its pointer.
  if (!prefix.empty()) std::memcpy(out.data(), prefix.data(), prefix.size());
  if (!path.empty()) std::memcpy(out.data() + prefix.size(), path.data(), path.size());
  out[prefix.size() + path.size()] = '\0';
  return true;
}

}  // namespace quarn::platform
