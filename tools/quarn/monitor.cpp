// quarn monitor: watches the kernel's hot-plug messages and, once a burst of
// them has settled, runs a full pass and says what changed.
//
// Each pass runs in a child process of its own: the library's table starts
// empty in a freshly started process and a pass assumes it, as the
// appliance's hot-plug handler runs it. This process never touches the
// table; the child hands the table back through a pipe, passwords wiped.
#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstring>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "command_options.h"
#include "commands.h"
#include "environment.h"
#include "errors.h"
#include "file_io.h"
#include "monitor_diff.h"
#include "monitor_loop.h"
#include "options.h"
#include "output.h"
#include "pass.h"
#include "quarn.h"
#include "uevent.h"
#include "usb_location.h"

namespace quarn::cli {
namespace {

constexpr int kKernelGroup = 1;
constexpr int kReceiveBuffer = 1 << 20;
constexpr std::size_t kTableBytes = sizeof(DeviceRecord) * MAX_USB_DEVICES;
constexpr double kMaxSettleSeconds = 3600;

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

int uevent_socket() {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
  if (fd < 0) throw Failure(errno_text("cannot open the kernel's uevent socket"));
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = kKernelGroup;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const std::string message = errno_text("cannot listen to the kernel's uevents");
    ::close(fd);
    throw Failure(message);
  }
  return fd;
}

// SIGINT and SIGTERM arrive as readable data, so the loop ends between
// steps and never in the middle of printing a change.
int stop_signals(sigset_t& previous) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  if (::sigprocmask(SIG_BLOCK, &set, &previous) != 0) throw Failure(errno_text("cannot block signals"));
  const int fd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd < 0) throw Failure(errno_text("cannot watch for signals"));
  return fd;
}

bool read_exactly(int fd, char* buf, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buf + got, size - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

class KernelIo : public MonitorIo {
 public:
  KernelIo(std::string root, bool report, bool json)
      : root_(std::move(root)), report_(report), json_(json), uevents_(uevent_socket()),
        signals_(stop_signals(previous_mask_)) {}
  ~KernelIo() override { ::sigprocmask(SIG_SETMASK, &previous_mask_, nullptr); }

  Wake wait(std::optional<std::chrono::milliseconds> timeout) override {
    for (;;) {
      pollfd fds[] = {{signals_.get(), POLLIN, 0}, {uevents_.get(), POLLIN, 0}};
      const int n = ::poll(fds, 2, timeout ? static_cast<int>(timeout->count()) : -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw Failure(errno_text("cannot wait for uevents"));
      if (n == 0) return Wake::quiet;
      if (fds[0].revents != 0) {
        // Taken from the queue, so that restoring the mask on the way out
        // does not deliver it again.
        signalfd_siginfo info;
        while (::read(signals_.get(), &info, sizeof info) == sizeof info) {
        }
        return Wake::stop;
      }
      if (drain_uevents()) return Wake::event;
    }
  }

  Pass pass() override {
    std::fflush(stdout);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return failed_pass(errno_text("cannot start a pass"));
    Fd reader(ends[0]);
    Fd writer(ends[1]);
    const pid_t child = ::fork();
    if (child < 0) return failed_pass(errno_text("cannot start a pass"));
    if (child == 0) run_child(writer.get());
    writer.reset();
    std::vector<DeviceRecord> table(MAX_USB_DEVICES);
    const bool whole = read_exactly(reader.get(), reinterpret_cast<char*>(table.data()), kTableBytes);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!whole || !WIFEXITED(status)) return failed_pass("the pass ended before it handed back its table");
    Pass p;
    p.disks = disks_of(table);
    add_usb_paths(p.disks, root_);
    if (report_) {
      const ReportOutcome outcome = report_outcome(WEXITSTATUS(status) == 0 ? 0 : -1, report_path(root_));
      if (outcome.status == ReportOutcome::Status::failed)
        p.errors.push_back("the report " + outcome.path + " could not be written");
    }
    return p;
  }

  void ready(const Pass& first) override {
    if (json_) {
      Json disks = Json::array();
      for (const Disk& d : first.disks) disks.push_back(disk_json(d));
      print(dump_line(Json{{"schema_version", kSchemaVersion}, {"command", "monitor"}, {"change", "ready"},
                      {"disks", disks}, {"errors", first.errors}, {"warnings", Json::array()}}));
    } else {
      std::fprintf(stderr, "quarn: watching for USB, SCSI and block uevents; %zu disks now\n", first.disks.size());
      for (const std::string& e : first.errors) std::fprintf(stderr, "quarn: %s\n", e.c_str());
    }
  }

  void changed(const std::vector<Disk>& before, const Pass& after) override {
    for (const Change& c : diff_passes(before, after.disks)) print(json_ ? dump_line(change_json(c)) : change_line(c) + "\n");
    if (!after.errors.empty()) failed(after);
  }

  void failed(const Pass& pass) override {
    if (json_) {
      print(dump_line(Json{{"schema_version", kSchemaVersion}, {"command", "monitor"}, {"change", "pass_failed"},
                      {"errors", pass.errors}, {"warnings", Json::array()}}));
    }
    for (const std::string& e : pass.errors) std::fprintf(stderr, "quarn: %s\n", e.c_str());
  }

 private:
  static Pass failed_pass(std::string error) {
    Pass p;
    p.ok = false;
    p.errors.push_back(std::move(error));
    return p;
  }

  // The child: one pass in a table nothing has touched, handed back whole.
  [[noreturn]] void run_child(int out) {
    ::sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
    const int saved = full_pass(report_);
    for (DeviceRecord& r : stor_info) ::explicit_bzero(r.passwd, sizeof r.passwd);
    const bool sent = write_all(out, std::string_view(reinterpret_cast<const char*>(stor_info), kTableBytes));
    ::_exit(!sent ? 2 : saved == 0 ? 0 : 1);
  }

  // True when any of the waiting messages concerns disks.
  bool drain_uevents() {
    bool relevant = false;
    char buf[8192];
    for (;;) {
      sockaddr_nl from{};
      iovec iov{buf, sizeof buf};
      msghdr msg{};
      msg.msg_name = &from;
      msg.msg_namelen = sizeof from;
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      const ssize_t n = ::recvmsg(uevents_.get(), &msg, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == ENOBUFS) {
        relevant = true;  // messages were lost: a pass will tell
        continue;
      }
      if (n < 0) return relevant;
      // Only the kernel speaks with port id 0; anything else is not its word.
      if (from.nl_pid != 0) continue;
      const auto event = parse_uevent(std::string_view(buf, static_cast<std::size_t>(n)));
      if (event && concerns_disks(*event)) relevant = true;
    }
  }

  std::string root_;
  bool report_;
  bool json_;
  sigset_t previous_mask_{};
  Fd uevents_;
  Fd signals_;
};

std::chrono::milliseconds settle_of(const Options& options) {
  const std::string text = options.value("settle").value_or("1");
  char* end = nullptr;
  errno = 0;
  const double seconds = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(seconds) || seconds < 0 ||
      seconds > kMaxSettleSeconds)
    throw UsageError("--settle takes seconds from 0 to 3600, such as 1 or 0.5", "monitor");
  return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
}

}  // namespace

int run_monitor(std::span<const std::string> args) {
  const Options options("monitor", args, options_of("monitor"));
  if (options.flag("help")) {
    print(help_text("monitor"));
    return 0;
  }
  options.expect_positionals(0, "");
  const auto settle = settle_of(options);
  const std::string root = apply_root(options.value("root"));
  apply_tools(options.value("tools"));
  apply_debug(options.flag("debug"));
  KernelIo io(root, options.flag("report"), options.flag("json"));
  monitor_loop(io, settle);
  return 0;
}

}  // namespace quarn::cli
