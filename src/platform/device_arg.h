// The path argument that names a block device for a tool: "/dev/" and the
// kernel's name, under the root.
#pragma once

#include <span>
#include <string_view>

namespace quarn::platform {

// A kernel block-device name (sdb, sdb1) never holds a '/': a name that does
// would point a tool at another file, so it names no device.
bool is_kernel_name(std::string_view name);

// False when the name is no kernel name or the path does not fit: the tool is
// then not run for it.
bool device_tool_path(std::span<char> out, std::string_view dev);

}  // namespace quarn::platform
