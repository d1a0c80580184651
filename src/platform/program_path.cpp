#include "platform/program_path.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "text/field.h"

namespace quarn::platform {
namespace {

constexpr std::string_view kDefaultPath = "/bin:/usr/bin";

bool is_program(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, X_OK) == 0;
}

// dir + "/" + name into out; an empty dir is the current directory.
bool join(std::span<char> out, std::string_view dir, std::string_view name) {
  if (dir.empty()) dir = ".";
  const std::size_t len = dir.size() + 1 + name.size();
  if (len >= out.size()) return false;
  std::memcpy(out.data(), dir.data(), dir.size());
  out[dir.size()] = '/';
  std::memcpy(out.data() + dir.size() + 1, name.data(), name.size());
  out[len] = '\0';
  return true;
}

}  // namespace

bool find_program(std::string_view name, std::span<char> out) {
  if (name.empty()) return false;
  if (name.find('/') != std::string_view::npos) {
    return text::copy_into(out, name) == name.size() && is_program(out.data());
  }
  const char* env = std::getenv("PATH");
  std::string_view dirs = env ? std::string_view(env) : kDefaultPath;
  for (;;) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = quarn::text::slice(dirs, 0, colon);
    if (join(out, dir, name) && is_program(out.data())) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

}  // namespace quarn::platform
