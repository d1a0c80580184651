// Copies chosen paths of a system into a tree that the library can replay
// with QUARN_SYSROOT. Each path is reproduced component by component: real
// directories become directories, links become links (re-aimed so that they
// resolve inside the tree, as they did on the system), and only the files
// asked for are copied, so the symlink loops of /sys are never walked.
//
// Snapshot runs as root over trees that others may own and change while it
// runs, so nothing here goes by a path twice: the source is walked one
// component at a time from an opened directory without following links (a
// link is read and resolved inside the source's root, never by the kernel),
// each file is read from the descriptor whose type was checked, and every
// component of the destination is created relative to its opened parent,
// with O_NOFOLLOW and O_EXCL, inside a directory only the caller can write.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "file_io.h"

namespace quarn::cli {

// "/a/./b/../c" -> "/a/c"; ".." stops at the root. `path` is absolute.
std::string normalize_path(std::string_view path);
// The relative link text from directory `from_dir` to `target` (both
// absolute and normalized): relative_link("/sys/class/x", "/sys/devices/y")
// is "../../devices/y".
std::string relative_link(std::string_view from_dir, std::string_view target);

// The directory to capture into, opened: created here, or an existing empty
// directory that belongs to the caller and that nobody else may write (its
// owner could otherwise aim any component at a file of root's while the
// capture runs). Never a link. Throws Failure saying why not.
Fd open_destination(const std::string& dir);

class Capture {
 public:
  // Reads the system under `from` ("/" for the running one), writes into the
  // directory `to` (from open_destination; `to_name` names it in messages).
  Capture(const std::string& from, Fd to, std::string to_name);

  // True when the path resolves to something on the system.
  bool exists(std::string_view path);
  // Reproduces the path's directories and links; the path with every link
  // resolved, or nullopt when some part of it is missing.
  std::optional<std::string> reach(std::string_view path);
  // Copies a regular file's content (read to its end: kernel files report
  // no true size). False when it is missing, not a regular file or unreadable.
  bool copy_file(std::string_view path);
  // Copies a file's content to another place in the tree (a link resolved
  // into a plain file, or a file the kernel keeps elsewhere).
  bool copy_file_as(std::string_view path, std::string_view stored_as);
  // A regular file's content on the system, read as copy_file reads it.
  std::optional<std::string> read(std::string_view path);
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

  // Called with each path of the source once it has been checked and before
  // it is used: the moment a tree's owner would swap it for a link.
  void on_checked(std::function<void(const std::string&)> pause) { pause_ = std::move(pause); }

 private:
  // One component of the source, reached without following it.
  struct Node {
    std::string path;  // with every link resolved
    Fd parent;         // the directory it was found in (absent for the root)
    std::string name;
    Fd self;           // O_PATH, not followed
    struct stat st;
  };
  std::optional<Node> walk(std::string_view path, bool create, int& hops);
  std::optional<Node> root_node() const;
  // The entry `name` of a directory (whose path may hold links), not followed.
  std::optional<Node> lookup(std::string_view dir, const std::string& name);
  void copy_entry(const Node& entry);
  std::optional<std::string> link_target(const Node& link) const;
  std::optional<std::string> content(const Node& node) const;
  Fd dest_dir(std::string_view path);
  void make_link(const std::string& at, const std::string& resolved_target);

  Fd from_;
  Fd to_;
  std::string to_name_;
  std::set<std::string> written_;
  std::function<void(const std::string&)> pause_;
  int files_ = 0;
};

}  // namespace quarn::cli
