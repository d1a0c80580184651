/*
 * Copies chosen files, directories and links from a source tree into a destination directory.
 * Paths are resolved one component at a time by walk(), which reads links itself so that their
 * targets stay under the source root. The Node it returns ties a resolved path to open descriptors
 * and to the inspected status, and content() checks that status again before it hands out bytes.
 * Everything written passes through dest_dir(), which relies on nobody else writing there;
 * open_destination() establishes that by its checks. written_ makes the first text stored under a
 * path the final one.
 */
#include "capture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

// Empty pieces are dropped, so "/a//b/" gives "a" and "b"; "." and ".." are kept for
// normalize_path() to resolve.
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

// Expects a path without a trailing slash: "/a/b" gives "/a", and "/a" gives "/".
std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string child(const std::string& dir, std::string_view name) {
  return (dir == "/" ? "" : dir) + "/" + std::string(name);
}

// The password store and the one-time hand-off hold secrets: whatever name
// leads there (a link planted in a tree, a share list that points at it),
// a capture never holds them.
bool is_secret(const std::string& path) {
  // Compares exact text, so it needs a resolved path: content() passes the path that was reached
  // after links, not the one the caller asked for.
  return path == "/etc/usb_unlocking_passwd.conf" || path == "/etc/usb_unlocking_passwd.conf.new" ||
         path == "/tmp/unlocking_passwd";
}

// Reads errno, so it has to be called straight after the call that failed.
[[noreturn]] void fail(const std::string& what, const std::string& path) {
  throw Failure(what + " " + path + ": " + std::strerror(errno));
}

// A name of one component: never empty, ".", ".." or holding a '/'.
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

// Works on the text alone and does not look at the file system. The result is absolute, and ".."
// at the root is dropped: "/a/../../b" gives "/b".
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

// One ".." for each component of from_dir behind the common part, then the rest of the target:
// from "/a/b" to "/a/c/d" is "../c/d". Equal paths give ".".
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

Fd open_destination(const std::string& dir) {
  // Creating first and asking afterwards leaves no gap between a test for the name and its
  // creation; `created` later decides whether the directory must be checked for being empty.
  const bool created = ::mkdir(dir.c_str(), 0755) == 0;
  if (!created && errno != EEXIST) fail("snapshot: cannot create", dir);
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) {
    if (errno == ELOOP || errno == ENOTDIR) throw Failure("snapshot: " + dir + " is not a directory (a link is not followed)");
    fail("snapshot: cannot open", dir);
  }
  // From here on the checks use the descriptor and not the name, so they hold for the very
  // directory that is returned.
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) fail("snapshot: cannot inspect", dir);
  if (st.st_uid != ::geteuid())
    throw Failure("snapshot: " + dir + " belongs to user " + std::to_string(st.st_uid) +
                  ", not to the user taking the snapshot: give a new directory or an empty one of your own");
  // Write permission for group or others would let someone else add entries during the capture,
  // which dest_dir() assumes cannot happen.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    throw Failure("snapshot: " + dir + " can be written by others (mode " + mode +
                  "): give a new directory or one only you can write");
  }
  if (!created) {
    // closedir() closes the descriptor it was given, so it gets a duplicate and fd stays open for
    // the caller.
    DIR* d = ::fdopendir(::dup(fd.get()));
    if (d == nullptr) fail("snapshot: cannot list", dir);
    bool empty = true;
    while (const dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) empty = false;
    }
    ::closedir(d);
    if (!empty) throw Failure("snapshot: " + dir + " is not empty");
  }
  return fd;
}

// `from` itself may be a link, as it is opened without O_NOFOLLOW; only the paths below it are
// resolved by walk().
Capture::Capture(const std::string& from, Fd to, std::string to_name)
    : from_(::open(from.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), to_(std::move(to)), to_name_(std::move(to_name)) {
  if (!from_.ok()) fail("cannot open", from);
}

std::optional<Capture::Node> Capture::root_node() const {
  // Holds a duplicate because walk() moves the descriptor out of the node, and from_ must stay
  // open for the next walk. The root has no parent descriptor.
  Node root{"/", Fd(), "", Fd(::fcntl(from_.get(), F_DUPFD_CLOEXEC, 0)), {}};
  if (!root.self.ok() || ::fstat(root.self.get(), &root.st) != 0) return std::nullopt;
  return root;
}

std::optional<std::string> Capture::link_target(const Node& link) const {
  char buf[4096];
  // The empty name reads the link that the descriptor already holds, not whatever may have that
  // name by now.
  const ssize_t n = ::readlinkat(link.self.get(), "", buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  // For a link "/etc/x", the text "../var/y" becomes "/etc/../var/y" and then "/var/y".
  const std::string text(buf, static_cast<std::size_t>(n));
  // An absolute target means the same path on that system, so under `from`;
  // ".." stops at that root, so no link leads out of it.
  return normalize_path(text.front() == '/' ? text : parent_of(link.path) + "/" + text);
}

// Returns the node at the end of the path with all links followed, or nothing if a part is absent.
// With `create`, the directories and links passed on the way are made in the destination too, even
// if the walk fails further on. Callers start hops at 0; the recursion shares it, so the limit
// covers the whole path.
std::optional<Capture::Node> Capture::walk(std::string_view path, bool create, int& hops) {
  const auto parts = components(normalize_path(path));
  auto here = root_node();
  for (std::size_t i = 0; here && i < parts.size(); ++i) {
    if (!S_ISDIR(here->st.st_mode)) return std::nullopt;  // a file in the middle of a path
    // The directory just reached becomes the parent of the next node, which keeps it open for
    // content() to open the file from.
    Node next{child(here->path, parts[i]), std::move(here->self), parts[i], Fd(), {}};
    // O_PATH with O_NOFOLLOW opens a link itself, so the kernel does not follow it and the S_ISLNK
    // branch below sees it.
    next.self = Fd(::openat(next.parent.get(), parts[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next.self.ok() || ::fstat(next.self.get(), &next.st) != 0) return std::nullopt;
    // If set, called once the entry is open and inspected but before anything is done with it.
    if (pause_) pause_(next.path);
    if (S_ISLNK(next.st.st_mode)) {
      if (++hops > kMaxHops) return std::nullopt;
      const auto target = link_target(next);
      if (!target) return std::nullopt;
      // Made before the target is walked, so a link whose target is absent is still kept.
      if (create) make_link(next.path, *target);
      // The target starts again at the root, and the remaining parts go on from its end: with
      // "/a/l" pointing to "/b", "/a/l/f" continues as "/b/f".
      here = walk(*target, create, hops);
      continue;
    }
    if (S_ISDIR(next.st.st_mode) && create) make_dir(next.path);
    here = std::move(next);
  }
  return here;
}

std::optional<std::string> Capture::content(const Node& node) const {
  if (!S_ISREG(node.st.st_mode) || !node.parent.ok() || is_secret(node.path)) return std::nullopt;
  // Opened again by name inside the directory it was found in, without
  // following: then it must still be the very file that was checked.
  Fd fd(::openat(node.parent.get(), node.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // O_NONBLOCK keeps the open from hanging if a FIFO has taken the name; the type, device and
  // inode tests then reject any replacement.
  struct stat st;
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != node.st.st_dev ||
      st.st_ino != node.st.st_ino)
    return std::nullopt;
  std::string text;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
      if (text.size() > kMaxFileBytes) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A read error gives up the whole text, so a partly read file is not stored as if complete.
    if (n < 0) return std::nullopt;
    return text;
  }
  return text;
}

Fd Capture::dest_dir(std::string_view path) {
  // A duplicate, because dir is replaced at each level while to_ has to stay open.
  Fd dir(::fcntl(to_.get(), F_DUPFD_CLOEXEC, 0));
  std::string made;
  for (const std::string& part : components(normalize_path(path))) {
    made += "/" + part;
    // Only this capture writes here, so an existing entry is one it made; a
    // link or file in its place is refused rather than followed.
    if (::mkdirat(dir.get(), part.c_str(), 0755) != 0 && errno != EEXIST) fail("cannot create", to_name_ + made);
    Fd next(::openat(dir.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.ok()) fail("cannot open the directory", to_name_ + made);
    dir = std::move(next);
  }
  return dir;
}

void Capture::make_dir(std::string_view path) { dest_dir(path); }

void Capture::make_link(const std::string& at, const std::string& resolved_target) {
  const std::string name = at.substr(at.rfind('/') + 1);
  // The root has an empty last name and ends here without a link.
  if (!plain_name(name)) return;
  const Fd dir = dest_dir(parent_of(at));
  // Relative to the link's own directory, so the copied tree also works when it is moved: "/etc/x"
  // aimed at "/var/y" is stored as "../var/y". An existing link is accepted, since several paths
  // can pass the same one.
  const std::string link = relative_link(parent_of(at), resolved_target);
  if (::symlinkat(link.c_str(), dir.get(), name.c_str()) != 0 && errno != EEXIST)
    fail("cannot create the link", to_name_ + at);
}

void Capture::write_file(std::string_view path, std::string_view text) {
  const std::string at = normalize_path(path);
  const std::string name = at.substr(at.rfind('/') + 1);
  if (!plain_name(name)) throw Failure("cannot create " + to_name_ + at + ": not a file name");
  // A file reached by two paths is stored once, as first read.
  if (!written_.insert(at).second) return;
  const Fd dir = dest_dir(parent_of(at));
  // written_ has already filtered repeats, so with O_EXCL an entry found under this name is an
  // error and is not overwritten.
  Fd fd(::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd.ok()) fail("cannot create", to_name_ + at);
  if (!write_all(fd.get(), text)) fail("cannot write", to_name_ + at);
  // Some file systems report a failed write only at close, so the result counts; release() keeps
  // Fd from closing the descriptor a second time.
  if (::close(fd.release()) != 0) fail("cannot write", to_name_ + at);
  ++files_;
}

// Follows links, so a link without a target counts as absent; the destination is not touched.
bool Capture::exists(std::string_view path) {
  int hops = 0;
  return walk(path, false, hops).has_value();
}

// Makes the directories and links on the way and returns the resolved path; a file at the end is
// not copied.
std::optional<std::string> Capture::reach(std::string_view path) {
  int hops = 0;
  auto node = walk(path, true, hops);
  if (!node) return std::nullopt;
  return node->path;
}

std::optional<std::string> Capture::read(std::string_view path) {
  int hops = 0;
  const auto node = walk(path, false, hops);
  return node ? content(*node) : std::nullopt;
}

// Reads without `create`, so the directories and links of the source path are not reproduced, only
// those that stored_as needs.
bool Capture::copy_file_as(std::string_view path, std::string_view stored_as) {
  const auto text = read(path);
  if (!text) return false;
  write_file(stored_as, *text);
  return true;
}

bool Capture::copy_file(std::string_view path) {
  int hops = 0;
  const auto node = walk(path, true, hops);
  if (!node) return false;
  const auto text = content(*node);
  if (!text) return false;
  // Stored under the resolved path: for a link "/etc/l" to "/etc/f", walk() has made the link and
  // the text goes to "/etc/f".
  write_file(node->path, *text);
  return true;
}

std::vector<std::string> Capture::entries(std::string_view dir) {
  std::vector<std::string> names;
  int hops = 0;
  const auto node = walk(dir, false, hops);
  if (!node || !S_ISDIR(node->st.st_mode)) return names;
  // An O_PATH descriptor cannot be listed, so "." is opened from it for reading; closedir() then
  // closes that one.
  DIR* d = ::fdopendir(::openat(node->self.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    if (plain_name(e->d_name)) names.emplace_back(e->d_name);
  }
  ::closedir(d);
  // readdir() promises no order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// Resolves links in dir but not in the last name, unlike walk(), so an entry that is a link comes
// back as the link.
std::optional<Capture::Node> Capture::lookup(std::string_view dir, const std::string& name) {
  if (!plain_name(name)) return std::nullopt;
  int hops = 0;
  auto parent = walk(dir, false, hops);
  if (!parent || !S_ISDIR(parent->st.st_mode)) return std::nullopt;
  Node entry{child(parent->path, name), std::move(parent->self), name, Fd(), {}};
  entry.self = Fd(::openat(entry.parent.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!entry.self.ok() || ::fstat(entry.self.get(), &entry.st) != 0) return std::nullopt;
  if (pause_) pause_(entry.path);
  return entry;
}

void Capture::copy_entry(const Node& entry) {
  if (S_ISLNK(entry.st.st_mode)) {
    // Kept as a link, aimed inside the tree; not followed here.
    if (const auto target = link_target(entry)) make_link(entry.path, *target);
  } else if (S_ISDIR(entry.st.st_mode)) {
    // Only the directory itself is made; its contents are not copied.
    make_dir(entry.path);
  } else if (const auto text = content(entry)) {
    write_file(entry.path, *text);
  }
}

bool Capture::copy_listing(std::string_view dir) {
  const auto real = reach(dir);
  if (!real) return false;
  // Uses the resolved path for listing and lookup alike. An entry that disappears between the two
  // is skipped.
  for (const std::string& name : entries(*real)) {
    if (const auto entry = lookup(*real, name)) copy_entry(*entry);
  }
  return true;
}

bool Capture::copy_stamp(std::string_view path) {
  const std::string at = normalize_path(path);
  const auto parent = reach(parent_of(at));
  if (!parent) return false;
  const auto entry = lookup(*parent, at.substr(at.rfind('/') + 1));
  if (!entry) return false;
  // Stores an empty file, as only its presence and times are wanted. The path then counts as
  // written, so a later copy_file() of it would store nothing; copy the text first where it is
  // needed.
  if (S_ISREG(entry->st.st_mode)) write_file(entry->path, "");
  else copy_entry(*entry);
  // Taken from the source entry and set after the write, because writing the file would change its
  // times again.
  const timespec times[2] = {entry->st.st_atim, entry->st.st_mtim};
  const Fd dir = dest_dir(*parent);
  ::utimensat(dir.get(), entry->name.c_str(), times, AT_SYMLINK_NOFOLLOW);
  return true;
}

}  // namespace quarn::cli
