#include "platform/device_arg.h"

#include "platform/root.h"
#include "text/field.h"

namespace quarn::platform {

bool is_kernel_name(std::string_view name) { return !name.empty() && name.find('/') == std::string_view::npos; }

bool device_tool_path(std::span<char> out, std::string_view dev) {
  if (!is_kernel_name(dev)) return false;
  const auto under = root();
  if (!under) return false;
  const std::string_view prefix = *under;
  return text::format_into(out, "%.*s/dev/%.*s", static_cast<int>(prefix.size()), prefix.data(),
                           static_cast<int>(dev.size()), dev.data());
}

}  // namespace quarn::platform
