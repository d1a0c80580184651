#include "tool_answers.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quarn::cli {
namespace {

// An answer bigger than this is not one the library would read either.
constexpr std::size_t kMaxAnswerBytes = 1u << 20;

bool is_disk(const std::string& name) {
  if (name.size() < 3 || name.compare(0, 2, "sd") != 0) return false;
  std::size_t i = 2;
  while (i < name.size() && name[i] >= 'a' && name[i] <= 'z') ++i;
  if (i == 2) return false;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  return i == name.size();
}

bool is_whole_disk(const std::string& name) { return name.back() < '0' || name.back() > '9'; }

struct Question {
  std::vector<std::string> args;  // after the tool's name, the device last
  std::string suffix;             // of the answer's file beside the device node
  bool whole_disk_only;
};

// The calls the library makes: lock state and hint and the sleep timer for a
// disk (sdparm's field under both of its names), label and type for any
// block device a share may sit on.
const Question kQuestions[] = {
    {{"kerrow", "status"}, ".kerrow-status", true},
    {{"kerrow", "gethint"}, ".kerrow-gethint", true},
    {{"sdparm", "-g", "SCT"}, ".sdparm-SCT", true},
    {{"sdparm", "-g", "SZCT"}, ".sdparm-SZCT", true},
    {{"blkid", "-s", "LABEL"}, ".blkid-LABEL", false},
    {{"blkid"}, ".blkid", false},
};

}  // namespace

std::optional<ToolAnswer> ask_tool(const std::vector<std::string>& argv) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  ToolAnswer answer{"", 0};
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n > 0) {
      if (answer.printed.size() < kMaxAnswerBytes) answer.printed.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  answer.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // A shell reports a program it could not find as 127: not an answer.
  if (answer.status == 127 && answer.printed.empty()) return std::nullopt;
  return answer;
}

std::vector<std::string> probed_devices(const std::string& partitions) {
  std::vector<std::string> names;
  std::istringstream lines(partitions);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string major, minor, blocks, name;
    if (!(words >> major >> minor >> blocks >> name) || !is_disk(name)) continue;
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> capture_tool_answers(Capture& capture, const std::string& root,
                                              const std::vector<std::string>& devices) {
  std::set<std::string> missing;
  for (const std::string& name : devices) {
    const std::string node = "/dev/" + name;
    for (const Question& q : kQuestions) {
      if (q.whole_disk_only && !is_whole_disk(name)) continue;
      if (missing.count(q.args[0])) continue;
      std::vector<std::string> argv = q.args;
      argv.push_back(root + node);
      const auto answer = ask_tool(argv);
      if (!answer) {
        missing.insert(q.args[0]);
        continue;
      }
      capture.write_file(node + q.suffix, answer->printed);
      capture.write_file(node + q.suffix + ".exit", std::to_string(answer->status) + "\n");
    }
  }
  return {missing.begin(), missing.end()};
}

}  // namespace quarn::cli
