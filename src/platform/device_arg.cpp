#include "platform/device_arg.h"

#include <cstring>

#include "platform/root.h"

namespace quarn::platform {

bool is_kernel_name(std::string_view name) { return !name.empty() && name.find('/') == std::string_view::npos; }

bool device_tool_path(std::span<char> out, std::string_view dev) {
  if (!out.empty()) out[0] = '\0';
  if (!is_kernel_name(dev)) return false;
  const auto root = platform::root();
  if (!root) return false;
  // A NUL ends the name, as it ends a C string.
  if (const void* nul = std::memchr(dev.data(), '\0', dev.size()))
    dev = std::string_view(dev.data(), static_cast<const char*>(nul) - dev.data());
  constexpr std::string_view kDevDir = "/dev/";
  const std::size_t n = root->size() + kDevDir.size() + dev.size();
  if (n >= out.size()) return false;
  char* at = out.data();
  // An unset root is a null view: memcpy must not see its pointer.
  if (!root->empty()) at = static_cast<char*>(std::memcpy(at, root->data(), root->size())) + root->size();
  at = static_cast<char*>(std::memcpy(at, kDevDir.data(), kDevDir.size())) + kDevDir.size();
  std::memcpy(at, dev.data(), dev.size());
  out[n] = '\0';
  return true;
}

}  // namespace quarn::platform
