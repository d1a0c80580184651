#include "security/flash_copy.h"

#include "platform/process.h"
#include "platform/root.h"
#include "security/store_file.h"
#include "text/field.h"
#include "trace/trace.h"

namespace quarn::security {
namespace {

bool plain_path(std::string_view path) {
  for (const char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
    if (!plain) return false;
  }
  return !path.empty();
}

}  // namespace

bool flash_copy_command(std::span<char> out) {
  // Both paths are the root and a fixed absolute path, each held to what a
  // resolved path may be; the command is formatted straight into out, so no
  // second path buffer is needed.
  const auto rooted = platform::root();
  if (!rooted) return false;
  const std::string_view root = *rooted;
  if (root.size() + kStorePath.size() >= platform::kPathMax || root.size() + kFlashConfigDir.size() >= platform::kPathMax)
    return false;
  if (!root.empty() && !plain_path(root)) return false;
  const int n = static_cast<int>(root.size());
  return text::format_into(out, "cp %.*s%.*s %.*s%.*s", n, root.data(), static_cast<int>(kStorePath.size()),
                           kStorePath.data(), n, root.data(), static_cast<int>(kFlashConfigDir.size()),
                           kFlashConfigDir.data());
}

void copy_store_to_flash() {
  char command[2 * platform::kPathMax + 8];
  if (!flash_copy_command(command)) {
    QUARN_TRACE("flash copy skipped: store path not plain\n");
    return;
  }
  const char* const argv[] = {"access_mtd", command, nullptr};
  platform::run_tool(argv, platform::Stderr::inherit);
}

}  // namespace quarn::security
