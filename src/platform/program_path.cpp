#include "platform/program_path.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/root.h"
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

namespace {

// The lookups of one call: the few tools a call starts, by name.
constexpr std::size_t kRemembered = 4;
constexpr std::size_t kNameLen = 32;
struct Remembered {
  char name[kNameLen];
  bool found;
  char path[kPathMax];
};
struct Lookups {
  std::size_t count;
  Remembered tools[kRemembered];
};
// Static: four paths are beyond a stack budget, and the library runs one
// thread per process.
Lookups lookups;

}  // namespace

int ProgramMemory::depth = 0;
void ProgramMemory::begin() { lookups.count = 0; }

bool find_program(std::string_view name, std::span<char> out) {
  if (!ProgramScope::open() || name.size() >= kNameLen) return look_up_program(name, out);
  for (std::size_t i = 0; i < lookups.count; ++i) {
    const Remembered& r = lookups.tools[i];
    if (text::c_text(r.name) != name) continue;
    const std::string_view path = text::c_text(r.path);
    return r.found && text::copy_into(out, path) == path.size();
  }
  const bool found = look_up_program(name, out);
  if (lookups.count < kRemembered) {
    Remembered& r = lookups.tools[lookups.count++];
    text::copy_into(r.name, name);
    const std::string_view path = text::c_text(out.data());
    r.found = found && text::copy_into(r.path, path) == path.size();
  }
  return found;
}

bool look_up_program(std::string_view name, std::span<char> out) {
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
