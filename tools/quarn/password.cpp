#include "password.h"

#include <cerrno>
#include <csignal>
#include <optional>
#include <cstring>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "errors.h"

namespace quarn::cli {
namespace {

// The terminal states to restore and to put back, reachable from a signal
// handler.
volatile sig_atomic_t g_echo_off = 0;
int g_tty_fd = -1;
termios g_saved_tty;
termios g_quiet_tty;

constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// The signal is blocked while its handler runs, so it is unblocked before
// it is raised again: a stop must happen here, not after the handler.
void restore_and_reraise(int sig) {
  const int saved_errno = errno;
  if (g_echo_off) ::tcsetattr(g_tty_fd, TCSAFLUSH, &g_saved_tty);
  ::signal(sig, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, sig);
  ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  ::raise(sig);
  // Only a stop comes back here, once the job is continued: the prompt is
  // still waiting, so echo goes off again before another key is read.
  ::signal(sig, restore_and_reraise);
  if (g_echo_off) ::tcsetattr(g_tty_fd, TCSAFLUSH, &g_quiet_tty);
  errno = saved_errno;
}

class EchoOff {
 public:
  explicit EchoOff(int fd) {
    if (::tcgetattr(fd, &g_saved_tty) != 0) return;
    g_quiet_tty = g_saved_tty;
    g_quiet_tty.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    g_quiet_tty.c_lflag |= ECHONL;  // the Enter key still moves the cursor on
    g_tty_fd = fd;
    for (int sig : kRestoreSignals) ::signal(sig, restore_and_reraise);
    if (::tcsetattr(fd, TCSAFLUSH, &g_quiet_tty) == 0) g_echo_off = 1;
  }
  ~EchoOff() {
    if (g_echo_off) ::tcsetattr(g_tty_fd, TCSAFLUSH, &g_saved_tty);
    g_echo_off = 0;
    for (int sig : kRestoreSignals) ::signal(sig, SIG_DFL);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
};

// One byte, or -1 at the end of input.
int next_byte(int fd) {
  char c;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n == 1) return static_cast<unsigned char>(c);
    if (n == 0) return -1;
    if (errno != EINTR) throw Failure(std::string("cannot read the password: ") + std::strerror(errno));
  }
}

}  // namespace

Password::~Password() { ::explicit_bzero(buf_, sizeof buf_); }

void Password::read_line(int fd, std::string_view prompt) {
  const bool terminal = ::isatty(fd) == 1;
  // Echo goes off before the prompt shows: turning it off flushes what was
  // typed, and a fast typist's keys must not be lost after the prompt.
  std::optional<EchoOff> echo_off;
  if (terminal) echo_off.emplace(fd);
  if (terminal && ::write(STDERR_FILENO, prompt.data(), prompt.size()) < 0) {
    // A prompt that cannot be shown does not stop the read.
  }

  // Reading stops at the first byte that makes the input unusable, so an
  // endless input without a line end (< /dev/zero) ends the command too.
  bool got_any = false;
  size_ = 0;
  for (int c; (c = next_byte(fd)) >= 0;) {
    got_any = true;
    if (c == '\n') break;
    if (c == '\0') throw Failure("the password holds a NUL byte");
    if (size_ == kMaxBytes) throw Failure("the password is longer than " + std::to_string(kMaxBytes) + " bytes");
    buf_[size_++] = static_cast<char>(c);
  }
  if (size_ > 0 && buf_[size_ - 1] == '\r') --size_;
  buf_[size_] = '\0';
  if (!got_any) throw Failure("no password on standard input");
  if (size_ == 0) throw Failure("the password is empty");
}

}  // namespace quarn::cli
