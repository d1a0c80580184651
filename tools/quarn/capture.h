// Copies chosen paths of a system into a tree that the library can replay
// with QUARN_SYSROOT. Each path is reproduced component by component: real
// directories become directories, links become links (re-aimed so that they
// resolve inside the tree, as they did on the system), and only the files
// asked for are copied, so the symlink loops of /sys are never walked.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::cli {

// "/a/./b/../c" -> "/a/c"; ".." stops at the root. `path` is absolute.
std::string normalize_path(std::string_view path);
// The relative link text from directory `from_dir` to `target` (both
// absolute and normalized): relative_link("/sys/class/x", "/sys/devices/y")
// is "../../devices/y".
std::string relative_link(std::string_view from_dir, std::string_view target);

class Capture {
 public:
  // Reads the system under `from` ("/" for the running one), writes into `to`.
  Capture(std::string from, std::string to);

  // True when the path resolves to something on the system.
  bool exists(std::string_view path);
  // Reproduces the path's directories and links; the path with every link
  // resolved, or nullopt when some part of it is missing.
  std::optional<std::string> reach(std::string_view path);
  // Copies a regular file's content (read to its end: kernel files report
  // no true size). False when it is missing or unreadable.
  bool copy_file(std::string_view path);
  // Copies a file's content to another place in the tree (a link resolved
  // into a plain file, or a file the kernel keeps elsewhere).
  bool copy_file_as(std::string_view path, std::string_view stored_as);
  // Reproduces a directory and its entries: links as links (not followed),
  // directories empty, regular files with their content.
  bool copy_listing(std::string_view dir);
  // The entry names of a directory on the system, sorted.
  std::vector<std::string> entries(std::string_view dir);
  // Reproduces an entry itself (directory, empty file or link) with the
  // system's modification time: what a status call without following asks.
  bool copy_stamp(std::string_view path);
  // Writes a file into the tree that the system does not have.
  void write_file(std::string_view path, std::string_view content);
  void make_dir(std::string_view path);

  int files_copied() const { return files_; }

 private:
  std::string source(std::string_view path) const;
  std::string dest(std::string_view path) const;
  std::optional<std::string> walk(std::string_view path, bool create, int& hops);
  void make_link(const std::string& at, const std::string& resolved_target);
  std::optional<std::string> link_target(const std::string& at);

  std::string from_;
  std::string to_;
  int files_ = 0;
};

}  // namespace quarn::cli
