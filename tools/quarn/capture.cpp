#include "capture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.h"

namespace quarn::cli {
namespace {

// More links than this on one path is a loop, as the kernel's own limit says.
constexpr int kMaxHops = 40;
// Kernel and configuration files are small; a bigger one is not one of them.
constexpr std::size_t kMaxFileBytes = 16u << 20;

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    const std::size_t slash = path.find('/', i);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > i) parts.emplace_back(path.substr(i, end - i));
    i = end + 1;
  }
  return parts;
}

std::string join(const std::vector<std::string>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += "/" + parts[i];
  return out.empty() ? "/" : out;
}

std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string child(const std::string& dir, std::string_view name) {
  return (dir == "/" ? "" : dir) + "/" + std::string(name);
}

std::optional<std::string> read_all(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      content.append(buf, static_cast<std::size_t>(n));
      if (content.size() > kMaxFileBytes) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    break;
  }
  ::close(fd);
  return content;
}

}  // namespace

std::string normalize_path(std::string_view path) {
  std::vector<std::string> out;
  for (const std::string& part : components(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(part);
  }
  return join(out, out.size());
}

std::string relative_link(std::string_view from_dir, std::string_view target) {
  const auto from = components(from_dir);
  const auto to = components(target);
  std::size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
  std::string link;
  for (std::size_t i = common; i < from.size(); ++i) link += link.empty() ? ".." : "/..";
  for (std::size_t i = common; i < to.size(); ++i) link += (link.empty() ? "" : "/") + to[i];
  return link.empty() ? "." : link;
}

Capture::Capture(std::string from, std::string to) : from_(std::move(from)), to_(std::move(to)) {
  if (from_ == "/") from_.clear();
}

std::string Capture::source(std::string_view path) const { return from_ + std::string(path); }
std::string Capture::dest(std::string_view path) const { return to_ + std::string(path); }

std::optional<std::string> Capture::link_target(const std::string& at) {
  char buf[4096];
  const ssize_t n = ::readlink(source(at).c_str(), buf, sizeof buf - 1);
  if (n < 0) return std::nullopt;
  const std::string text(buf, static_cast<std::size_t>(n));
  // An absolute target means the same path on that system, so under `from`.
  return normalize_path(text.front() == '/' ? text : parent_of(at) + "/" + text);
}

void Capture::make_link(const std::string& at, const std::string& resolved_target) {
  const std::string link = relative_link(parent_of(at), resolved_target);
  struct stat st;
  if (::lstat(dest(at).c_str(), &st) == 0) return;
  if (::symlink(link.c_str(), dest(at).c_str()) != 0)
    throw Failure("cannot create the link " + dest(at) + ": " + std::strerror(errno));
}

void Capture::make_dir(std::string_view path) {
  std::string made;
  for (const std::string& part : components(path)) {
    made += "/" + part;
    if (::mkdir(dest(made).c_str(), 0755) != 0 && errno != EEXIST)
      throw Failure("cannot create " + dest(made) + ": " + std::strerror(errno));
  }
}

std::optional<std::string> Capture::walk(std::string_view path, bool create, int& hops) {
  const auto parts = components(normalize_path(path));
  std::string here = "/";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string next = child(here, parts[i]);
    struct stat st;
    if (::lstat(source(next).c_str(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) {
      if (++hops > kMaxHops) return std::nullopt;
      const auto target = link_target(next);
      if (!target) return std::nullopt;
      if (create) make_link(next, *target);
      const auto resolved = walk(*target, create, hops);
      if (!resolved) return std::nullopt;
      here = *resolved;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (create) make_dir(next);
    } else if (i + 1 < parts.size()) {
      return std::nullopt;  // a file in the middle of a path
    }
    here = next;
  }
  return here;
}

bool Capture::exists(std::string_view path) {
  int hops = 0;
  return walk(path, false, hops).has_value();
}

std::optional<std::string> Capture::reach(std::string_view path) {
  int hops = 0;
  return walk(path, true, hops);
}

void Capture::write_file(std::string_view path, std::string_view content) {
  make_dir(parent_of(normalize_path(path)));
  const std::string at = dest(normalize_path(path));
  const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) throw Failure("cannot create " + at + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      throw Failure("cannot write " + at + ": " + std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) throw Failure("cannot write " + at + ": " + std::strerror(errno));
  ++files_;
}

bool Capture::copy_file_as(std::string_view path, std::string_view stored_as) {
  int hops = 0;
  const auto real = walk(path, false, hops);
  if (!real) return false;
  struct stat st;
  if (::stat(source(*real).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto content = read_all(source(*real));
  if (!content) return false;
  write_file(stored_as, *content);
  return true;
}

bool Capture::copy_file(std::string_view path) {
  const auto real = reach(path);
  if (!real) return false;
  struct stat st;
  if (::stat(source(*real).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto content = read_all(source(*real));
  if (!content) return false;
  write_file(*real, *content);
  return true;
}

std::vector<std::string> Capture::entries(std::string_view dir) {
  std::vector<std::string> names;
  int hops = 0;
  const auto real = walk(dir, false, hops);
  if (!real) return names;
  DIR* d = ::opendir(source(*real).c_str());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool Capture::copy_listing(std::string_view dir) {
  const auto real = reach(dir);
  if (!real) return false;
  for (const std::string& name : entries(*real)) {
    const std::string at = child(*real, name);
    struct stat st;
    if (::lstat(source(at).c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      if (const auto target = link_target(at)) make_link(at, *target);
    } else if (S_ISDIR(st.st_mode)) {
      make_dir(at);
    } else if (S_ISREG(st.st_mode)) {
      copy_file(at);
    }
  }
  return true;
}

bool Capture::copy_stamp(std::string_view path) {
  const std::string at = normalize_path(path);
  if (!reach(parent_of(at))) return false;
  struct stat st;
  if (::lstat(source(at).c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    const auto target = link_target(at);
    if (!target) return false;
    make_link(at, *target);
  } else if (S_ISDIR(st.st_mode)) {
    make_dir(at);
  } else {
    write_file(at, "");
  }
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, dest(at).c_str(), times, AT_SYMLINK_NOFOLLOW);
  return true;
}

}  // namespace quarn::cli
