/*
 * Gives each test a private directory holding the appliance's root, the fake tools and their call
 * logs, and points the environment at it until the Fixture is destroyed. A fake tool is a shell
 * script that appends its arguments to the logs, which calls and all_calls read back. The
 * environment belongs to the whole process, so a second live Fixture would redirect the first
 * one's library calls and tools. The free functions reset the library's globals, capture output
 * and run code in a child.
 */
#include "support/fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "quarn.h"

namespace fs = std::filesystem;

namespace quarn::test {

namespace {

// A single quote cannot be escaped inside single quotes, so it closes the text, adds an escaped
// quote and reopens: a'b becomes 'a'\''b'.
std::string shell_quote(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// Empty parts are kept and the result has at least one part, so calls can drop the first without
// checking.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

}  // namespace

// A missing file reads as an empty string, which is why a tool that was not run has an empty call
// list.
std::string read_host_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Fixture::Fixture() {
  // $TMPDIR lets a run keep its roots in memory (the benchmark does).
  const char* tmp_dir = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp_dir && *tmp_dir ? tmp_dir : "/tmp") + "/quarn-test-XXXXXX";
  // mkdtemp replaces the Xs in place, so tmpl holds the real name only after this call.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  base_ = tmpl;
  root_ = base_ + "/root";
  bin_ = base_ + "/bin";
  calls_ = base_ + "/calls";
  for (const auto& d : {root_, bin_, calls_}) fs::create_directories(d);
  for (const char* d : {"/tmp", "/etc", "/var/www/xml", "/dev", "/proc", "/sys"}) mkdir(d);

  const char* old_root = std::getenv("QUARN_SYSROOT");
  // Tells an unset variable from an empty one, so that the destructor can restore either.
  had_root_ = old_root != nullptr;
  if (old_root) old_root_ = old_root;
  const char* old_path = std::getenv("PATH");
  old_path_ = old_path ? old_path : "/usr/bin:/bin";
  ::setenv("QUARN_SYSROOT", root_.c_str(), 1);
  ::setenv("PATH", (bin_ + ":" + old_path_).c_str(), 1);
  ::setenv("QUARN_TEST_CALLS", calls_.c_str(), 1);
}

Fixture::~Fixture() {
  if (had_root_)
    ::setenv("QUARN_SYSROOT", old_root_.c_str(), 1);
  else
    ::unsetenv("QUARN_SYSROOT");
  ::setenv("PATH", old_path_.c_str(), 1);
  ::unsetenv("QUARN_TEST_CALLS");
  std::error_code ec;
  // Without owner rights on base_, the removal could not enter it. The error code keeps both calls
  // from throwing in a destructor.
  fs::permissions(base_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(base_, ec);
}

// Plain joining: abs must begin with a slash.
std::string Fixture::host_path(std::string_view abs) const { return root_ + std::string(abs); }

// The mode is set after the content is written, so a read-only mode does not block the write and
// the umask has no effect.
void Fixture::write(std::string_view abs, std::string_view content, int mode) const {
  const std::string p = host_path(abs);
  fs::create_directories(fs::path(p).parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  ::chmod(p.c_str(), static_cast<mode_t>(mode));
}

void Fixture::mkdir(std::string_view abs) const { fs::create_directories(host_path(abs)); }

// The target is stored as given, so an absolute one points outside the root.
void Fixture::symlink(std::string_view target, std::string_view abs) const {
  const std::string p = host_path(abs);
  fs::create_directories(fs::path(p).parent_path());
  fs::create_symlink(std::string(target), p);
}

void Fixture::remove(std::string_view abs) const {
  std::error_code ec;
  fs::remove_all(host_path(abs), ec);
}

std::string Fixture::read(std::string_view abs) const { return read_host_file(host_path(abs)); }

// lstat does not follow links, so a dangling link counts as existing.
bool Fixture::exists(std::string_view abs) const {
  struct stat st;
  return ::lstat(host_path(abs).c_str(), &st) == 0;
}

int Fixture::mode(std::string_view abs) const {
  struct stat st;
  if (::lstat(host_path(abs).c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// Logging comes before the body, so a body that exits early is still recorded. The tool's own log
// separates fields with \037, which keeps arguments containing blanks whole; .all uses blanks for
// easy comparison.
void Fixture::fake_tool(std::string_view name, std::string_view body) const {
  const std::string p = bin_ + "/" + std::string(name);
  std::ofstream out(p, std::ios::trunc);
  out << "#!/bin/sh\n"
      << "{ printf '%s' " << shell_quote(name) << "; for a in \"$@\"; do printf '\\037%s' \"$a\"; done; "
      << "printf '\\n'; } >> \"$QUARN_TEST_CALLS/" << name << "\"\n"
      << "{ printf '%s' " << shell_quote(name) << "; for a in \"$@\"; do printf ' %s' \"$a\"; done; "
      << "printf '\\n'; } >> \"$QUARN_TEST_CALLS/.all\"\n"
      << body << "\n";
  out.close();
  ::chmod(p.c_str(), 0755);
}

void Fixture::fake_tool_printing(std::string_view name, std::string_view output, int status) const {
  // The output goes through a file and cat, so the shell does not interpret it.
  const std::string data = bin_ + "/." + std::string(name) + ".out";
  std::ofstream(data, std::ios::binary | std::ios::trunc) << output;
  fake_tool(name, "cat " + shell_quote(data) + "\nexit " + std::to_string(status));
}

std::vector<std::vector<std::string>> Fixture::calls(std::string_view name) const {
  std::vector<std::vector<std::string>> result;
  std::istringstream log(read_host_file(calls_ + "/" + std::string(name)));
  for (std::string line; std::getline(log, line);) {
    auto parts = split(line, '\037');
    // The first field is the tool's name. A call without arguments leaves an empty list.
    parts.erase(parts.begin());
    result.push_back(parts);
  }
  return result;
}

std::vector<std::string> Fixture::all_calls() const {
  std::vector<std::string> result;
  std::istringstream log(read_host_file(calls_ + "/.all"));
  for (std::string line; std::getline(log, line);) result.push_back(line);
  return result;
}

// Clearing by bytes requires these globals to stay plain data.
void reset_table() {
  std::memset(stor_info, 0, sizeof stor_info);
  std::memset(&special_stor_info, 0, sizeof special_stor_info);
  dbg_flag = 0;
  std::memset(active_dev, 0, sizeof active_dev);
}

Output capture(const std::function<void()>& fn) {
  // Text still buffered from before would otherwise end up in the capture. fn must not call
  // capture itself, since gtest allows one capturer per stream.
  std::fflush(stdout);
  std::fflush(stderr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  fn();
  std::fflush(stdout);
  std::fflush(stderr);
  Output o;
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

int run_in_child(const std::function<int()>& fn) {
  // Unflushed text would be copied into the child and could be printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  // _exit skips exit handlers and stdio flushing, so fn must flush what it prints.
  if (pid == 0) ::_exit(fn());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // This is the raw status: a result of 3 arrives as 768 on Linux, and WEXITSTATUS gives back the
  // 3.
  return status;
}

}  // namespace quarn::test
