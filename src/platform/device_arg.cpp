#include "platform/device_arg.h"

#include "platform/process.h"
#include "platform/root.h"

namespace quarn::platform {

bool device_tool_path(std::span<char> out, std::string_view dev) {
  constexpr std::string_view kDevDir = "/dev/";
  // A kernel block-device name never holds a '/': one that does would name
  // another file for the tool.
  if (dev.empty() || dev.find('/') != std::string_view::npos) return false;
  char path[kPathMax];
  if (kDevDir.size() + dev.size() >= sizeof path) return false;
  kDevDir.copy(path, kDevDir.size());
  dev.copy(path + kDevDir.size(), dev.size());
  path[kDevDir.size() + dev.size()] = '\0';
  return tool_path(out, std::string_view(path, kDevDir.size() + dev.size()));
}

}  // namespace quarn::platform
