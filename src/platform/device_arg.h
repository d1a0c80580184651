// The path argument that names a block device for a tool: "/dev/" and the
// kernel's name, under the root.
#pragma once

#include <span>
#include <string_view>

namespace quarn::platform {

// False when the name is empty, holds a '/', or the path does not fit: the
// tool is then not run for it.
bool device_tool_path(std::span<char> out, std::string_view dev);

}  // namespace quarn::platform
