#include "floor.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quarn::bench {
namespace {

char g_buf[1 << 16];

void drain(int fd) {
  for (;;) {
    const ssize_t n = ::read(fd, g_buf, sizeof g_buf);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

void read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("floor: cannot open " + path);
  drain(fd);
  ::close(fd);
}

void list_dir(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) throw std::runtime_error("floor: cannot list " + path);
  while (::readdir(dir)) {
  }
  ::closedir(dir);
}

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("floor: write failed");
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

Floor::Floor(const BenchAppliance& appliance, std::string report, BlkidStarts blkid) : report_(std::move(report)) {
  const std::string& root = appliance.root();
  for (const auto& f : appliance.floor_files()) files_.push_back(root + f);
  for (const auto& d : appliance.floor_dirs()) dirs_.push_back(root + d);
  for (const auto& disk : appliance.disks())
    for (const auto& m : disk.mount_dirs) stats_.push_back(root + m);
  std::vector<ToolCall> starts = appliance.expected_calls();
  if (blkid != BlkidStarts::one_per_pass) {
    std::erase_if(starts, [](const ToolCall& c) { return c[0] == "blkid"; });
    const auto old = appliance.per_partition_blkid_calls(blkid == BlkidStarts::per_partition_cached);
    starts.insert(starts.begin(), old.begin(), old.end());
  }
  for (const auto& words : starts) {
    const bool hint = words[0] == "kerrow" && words[1] == "gethint";
    const bool status = words[0] == "kerrow" && words[1] == "status";
    calls_.push_back({appliance.bin_dir() + "/" + words[0], words, hint, status});
  }
  hint_path_ = root + "/tmp/passwd_hint";
  report_dir_ = root + "/var/www/xml";
  report_draft_ = report_dir_ + "/.usb_info.xml.tmp";
  report_path_ = report_dir_ + "/usb_info.xml";
  unsigned long hints = 0;
  for (const auto& c : calls_) hints += c.to_hint_file ? 1 : 0;
  // Each hint is written by the tool and read back; the report is one file
  // written and its directory flushed.
  opens_ = files_.size() + dirs_.size() + 2 * hints + 2;
}

void Floor::run_tool(const Call& call) const {
  std::vector<char*> argv;
  for (const auto& w : call.words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  int out_fd = -1;
  int read_fd = -1;
  if (call.to_hint_file) {
    out_fd = ::open(hint_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } else {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("floor: pipe failed");
    read_fd = fds[0];
    out_fd = fds[1];
  }
  if (out_fd < 0) throw std::runtime_error("floor: no output for " + call.program);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  if (call.discard_stderr) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, call.program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_fd);
  if (rc != 0) throw std::runtime_error("floor: cannot start " + call.program);
  if (read_fd >= 0) {
    drain(read_fd);
    ::close(read_fd);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (call.to_hint_file) read_file(hint_path_);
}

void Floor::write_report() const {
  const int fd = ::open(report_draft_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("floor: cannot write " + report_draft_);
  write_all(fd, report_);
  ::fsync(fd);
  ::close(fd);
  if (::rename(report_draft_.c_str(), report_path_.c_str()) != 0)
    throw std::runtime_error("floor: cannot rename the report");
  const int dir = ::open(report_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void Floor::run() const {
  for (const auto& f : files_) read_file(f);
  for (const auto& d : dirs_) list_dir(d);
  struct stat st;
  for (const auto& s : stats_) ::lstat(s.c_str(), &st);
  for (const auto& c : calls_) run_tool(c);
  write_report();
}

}  // namespace quarn::bench
