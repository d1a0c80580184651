// Files that hold secrets or sit in directories every process of the
// appliance can write (/tmp): a link, a FIFO or another user's file planted at
// the path must never receive or supply the bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <sys/types.h>

#include "platform/files.h"

namespace quarn::platform {

// Opens path (under the root) for writing, creating it with mode. The file is
// used only when it is a regular file of ours with a single name; it then gets
// exactly mode and is emptied. An empty Fd otherwise, and nothing is truncated.
Fd create_private(std::string_view path, mode_t mode);

// Up to out.size() bytes from the start of the file, without following a
// final symbolic link and only from a regular file; nullopt when it cannot.
std::optional<std::size_t> read_prefix_no_follow(std::string_view path, std::span<std::byte> out);

}  // namespace quarn::platform
