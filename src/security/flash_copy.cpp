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
  char store[platform::kPathMax];
  char config[platform::kPathMax];
  if (!platform::resolve(kStorePath, store) || !platform::resolve(kFlashConfigDir, config)) return false;
  const std::string_view from = text::c_text(store);
  const std::string_view to = text::c_text(config);
  if (!plain_path(from) || !plain_path(to)) return false;
  return text::format_into(out, "cp %s %s", store, config);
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
