// Test harness: a temporary appliance root with fake tools first on PATH.
//
// The library resolves every absolute path under $QUARN_SYSROOT, so a test
// lays out the kernel files, /etc, /tmp and /var/www/xml it needs under
// root() and runs the real code on them. Fake tools record each call, so tests
// can assert exactly which tools ran with which arguments.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::test {

class Fixture {
 public:
  Fixture();
  ~Fixture();
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  // The root directory (what $QUARN_SYSROOT holds).
  const std::string& root() const { return root_; }
  // A path of the appliance, as seen from outside the root.
  std::string host_path(std::string_view abs) const;

  // Files and directories of the appliance; parents are created as needed.
  void write(std::string_view abs, std::string_view content, int mode = 0644) const;
  void mkdir(std::string_view abs) const;
  void symlink(std::string_view target, std::string_view abs) const;
  void remove(std::string_view abs) const;
  std::string read(std::string_view abs) const;
  bool exists(std::string_view abs) const;
  int mode(std::string_view abs) const;  // permission bits, -1 when missing

  // A fake tool on PATH: a /bin/sh script whose body runs after the call has
  // been logged. The body sees the arguments as "$@".
  void fake_tool(std::string_view name, std::string_view body) const;
  // A fake that prints `output` on standard output and exits with `status`.
  void fake_tool_printing(std::string_view name, std::string_view output, int status = 0) const;
  // Each call of the tool so far: its arguments (without the tool's name).
  std::vector<std::vector<std::string>> calls(std::string_view name) const;
  // Every tool start so far, in order, as "name arg1 arg2 ...".
  std::vector<std::string> all_calls() const;

  // The directory of fake tools (first on PATH while the fixture lives).
  const std::string& bin_dir() const { return bin_; }

 private:
  std::string base_;
  std::string root_;
  std::string bin_;
  std::string calls_;
  std::string old_path_;
  bool had_root_ = false;
  std::string old_root_;
};

// The library never clears its table; every case starts from the all-zero
// state of a fresh process.
void reset_table();

// Standard output and standard error of fn, captured at the descriptor level.
struct Output {
  std::string out;
  std::string err;
};
Output capture(const std::function<void()>& fn);

// Runs fn in a child process and returns its exit status (as waitpid gives).
int run_in_child(const std::function<int()>& fn);

std::string read_host_file(const std::string& path);

}  // namespace quarn::test
