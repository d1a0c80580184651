#include "platform/device_arg.h"

#include <cstring>

#include "platform/root.h"

namespace quarn::platform {

bool is_kernel_name(std::string_view name) { return !name.empty() && name.find('/') == std::string_view::npos; }

bool device_tool_path(std::span<char> out, std::string_view dev) {
  if (!out.empty()) out[0] = '\0';
  if (!is_kernel_name(dev)) return false;
  // A NUL ends the name, as it ends a C string.
  if (const void* nul = std::memchr(dev.data(), '\0', dev.size()))
    dev = std::string_view(dev.data(), static_cast<const char*>(nul) - dev.data());
  return resolve_in("/dev/", dev, out);
}

}  // namespace quarn::platform
