#include "platform/dir.h"

#include <cstring>
#include <dirent.h>

#include "platform/root.h"
#include "platform/stats.h"

namespace quarn::platform {

DirStream::DirStream(std::string_view path) : dir_(nullptr) {
  RootedPath p(path);
  if (!p.ok()) return;
  count_open(path);
  dir_ = ::opendir(p.c_str());
}

DirStream::~DirStream() {
  if (dir_) ::closedir(static_cast<DIR*>(dir_));
}

std::string_view DirStream::next() {
  if (!dir_) return {};
  const dirent* entry = ::readdir(static_cast<DIR*>(dir_));
  return entry ? std::string_view(entry->d_name) : std::string_view();
}

std::string_view first_entry(std::string_view path, std::span<char> out) {
  if (out.empty()) return {};
  out[0] = '\0';
  DirStream dir(path);
  char best[256] = "";
  bool found = false;
  for (std::string_view name = dir.next(); !name.empty(); name = dir.next()) {
    if (name.front() == '.') continue;
    if (!found || std::strcmp(name.data(), best) < 0) {
      std::memcpy(best, name.data(), name.size() + 1);
      found = true;
    }
  }
  const std::size_t n = std::min(std::strlen(best), out.size() - 1);
  std::memcpy(out.data(), best, n);
  out[n] = '\0';
  return std::string_view(out.data(), n);
}

}  // namespace quarn::platform
