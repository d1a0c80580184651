/*
 * Runs external tools with posix_spawn, their standard output going to a pipe, a file or wherever
 * the parent's goes. A ToolRun holds the pipe's read end and the child's pid, so its lines must be
 * read before finish() closes the pipe and reaps the child. A reaped child yields the raw waitpid
 * status, not a bare exit code.
 */
#include "platform/process.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/program_path.h"
#include "platform/root.h"
#include "platform/stats.h"

extern char** environ;

namespace quarn::platform {
namespace {

// Starts argv with the child's standard output on out_fd (or inherited when
// -1). The child's pid, or -1.
pid_t spawn(const char* const* argv, int out_fd, Stderr err) {
  char program[kPathMax];
  if (!argv[0] || !find_program(argv[0], program)) return -1;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  bool ready = true;
  // The duplicate on standard output has no close-on-exec flag, so it survives the exec while the
  // O_CLOEXEC original closes.
  if (out_fd >= 0) ready = posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO) == 0;
  if (ready && err == Stderr::discard)
    ready = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0;
  pid_t pid = -1;
  if (ready) {
    count_tool();
    if (posix_spawn(&pid, program, &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
      pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

ToolRun::ToolRun(const char* const* argv, Stderr err) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  Fd read_end(fds[0]);
  // Closes when the constructor returns: a write end left open in the parent would keep the reader
  // from ever seeing the end of the output.
  Fd write_end(fds[1]);
  pid_ = spawn(argv, write_end.get(), err);
  if (pid_ > 0) {
    out_ = std::move(read_end);
    lines_.reset(out_.get());
  }
}

ToolRun::~ToolRun() { finish(); }

int ToolRun::finish() {
  // The destructor's call after an explicit finish() stops here, because pid_ is -1 once the child
  // has been waited for.
  if (pid_ <= 0) return kNotStartedStatus;
  // Closing first lets a tool that still writes end on SIGPIPE, as pclose does.
  out_.close();
  // The reader keeps only the descriptor's number, which a later open may reuse, so it is detached
  // here.
  lines_.reset(-1);
  const int status = wait_for(pid_);
  pid_ = -1;
  return status;
}

int run_tool(const char* const* argv, Stderr err) {
  const pid_t pid = spawn(argv, -1, err);
  return pid > 0 ? wait_for(pid) : kNotStartedStatus;
}

int run_tool_to_file(const char* const* argv, std::string_view out_path, mode_t mode, Stderr err) {
  Fd out = create_truncated(out_path, mode);
  // When the output file is refused, the tool is not run at all.
  if (!out.ok()) return kNotStartedStatus;
  const pid_t pid = spawn(argv, out.get(), err);
  out.close();
  return pid > 0 ? wait_for(pid) : kNotStartedStatus;
}

}  // namespace quarn::platform
