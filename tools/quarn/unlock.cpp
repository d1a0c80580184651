// quarn unlock: hands a user's unlock password to the library, which stores
// it (--remember) or passes it on once, and signals the hot-plug handler.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "command_options.h"
#include "commands.h"
#include "console.h"
#include "environment.h"
#include "errors.h"
#include "options.h"
#include "password.h"
#include "quarn.h"

namespace quarn::cli {
namespace {

// What one store line can hold: one word per field, within the library's
// buffers; a serial with a blank would be saved but never found again.
constexpr std::size_t kMaxDevName = QUARN_DEV_NAME_LEN - 1;
constexpr std::size_t kMaxSerial = QUARN_TEXT_LEN - 1;
constexpr std::size_t kMaxAutoMount = QUARN_AUTO_MOUNT_LEN - 1;
// 45 bytes are 60 base64 characters, the most a store line's field holds.
constexpr std::size_t kMaxRememberedPassword = 45;

bool is_word(const std::string& text) {
  return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' || byte == 0x7F;
  });
}

// A password given as an option would sit in the shell's history and in
// every process listing: refuse it, and never repeat its value.
void refuse_password_options(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    for (const char* name : {"--password", "--passwd", "--pass", "--pw"}) {
      const std::size_t n = std::strlen(name);
      if (arg.compare(0, n, name) == 0 && (arg.size() == n || arg[n] == '='))
        throw UsageError("the password is read from standard input, never from the command line", "unlock");
    }
  }
}

std::string checked_dev(const std::string& dev) {
  if (dev.rfind("/dev/", 0) == 0)
    throw UsageError("--dev takes the kernel name without /dev/ (for example sdb)", "unlock");
  const bool plain = !dev.empty() && dev.size() <= kMaxDevName &&
                     std::all_of(dev.begin(), dev.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
                     });
  if (!plain) throw UsageError("--dev takes a kernel disk name such as sdb (at most 7 letters and digits)", "unlock");
  return dev;
}

std::string checked_word(const std::string& value, const char* option, std::size_t max) {
  if (!is_word(value) || value.size() > max)
    throw UsageError(std::string(option) + " takes one word without blanks, at most " + std::to_string(max) +
                         " characters",
                     "unlock");
  return value;
}

// Whether the store holds exactly the new entry: a save's status alone does
// not say whether the store or the hot-plug signal failed.
bool store_holds(const std::string& serial, const std::string& auto_mount, const Password& password) {
  char stored_auto_mount[QUARN_AUTO_MOUNT_LEN] = {};
  char stored_password[QUARN_PASSWD_BUF_LEN] = {};
  const int found = LIB_Read_Unlocking_Passowrd(serial.c_str(), stored_auto_mount, stored_password);
  const bool same = found == 0 && std::strcmp(stored_password, password.c_str()) == 0 &&
                    auto_mount == stored_auto_mount;
  ::explicit_bzero(stored_password, sizeof stored_password);
  return same;
}

// Whether the one-time file holds this password, not one left from before.
bool handed_over(const std::string& path, const Password& password) {
  char held[Password::kMaxBytes + 2] = {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  const std::size_t n = std::fread(held, 1, sizeof held - 1, f);
  std::fclose(f);
  const bool same = n == password.size() && std::memcmp(held, password.c_str(), n) == 0;
  ::explicit_bzero(held, sizeof held);
  return same;
}

}  // namespace

int run_unlock(std::span<const std::string> args) {
  refuse_password_options(args);
  const Options options("unlock", args, options_of("unlock"));
  if (options.flag("help")) {
    print(help_text("unlock"));
    return 0;
  }
  if (!options.positionals().empty())
    throw UsageError("unlock takes no arguments besides its options; the password is read from standard input",
                     "unlock");
  const std::string dev = checked_dev(options.required("dev"));
  const std::string serial = checked_word(options.required("serial"), "--serial", kMaxSerial);
  const std::string auto_mount = checked_word(options.value("auto-mount").value_or("0"), "--auto-mount", kMaxAutoMount);
  const bool remember = options.flag("remember");
  const std::string root = apply_root(options.value("root"));
  apply_tools(options.value("tools"));
  apply_debug(options.flag("debug"));

  Password password;
  password.read_line(STDIN_FILENO, "Password for disk " + serial + " (not shown): ");
  if (remember && password.size() > kMaxRememberedPassword)
    throw Failure("a remembered password holds at most " + std::to_string(kMaxRememberedPassword) + " bytes");

  const std::string store = root + "/etc/usb_unlocking_passwd.conf";
  const std::string one_time = root + "/tmp/unlocking_passwd";
  int status = 0;
  bool arrived = false;
  {
    LibraryConsole console;
    status = LIB_Save_Unlocking_Passowrd(dev.c_str(), serial.c_str(), auto_mount.c_str(), password.c_str(),
                                         remember ? 1 : 0);
    arrived = remember ? store_holds(serial, auto_mount, password) : handed_over(one_time, password);
  }
  if (!arrived && remember) throw Failure("the password could not be stored in " + store);
  if (!arrived) throw Failure("the password could not be handed over in " + one_time);
  if (status != 0)
    throw Failure(std::string("the password ") + (remember ? "is stored" : "is handed over") +
                  ", but signalling the hot-plug handler (" + root + "/tmp/usb_add_dev, " + root +
                  "/tmp/usb_hotplug_event) failed");
  if (remember)
    print("password for disk " + serial + " remembered in " + store + "\n");
  else
    print("password for disk " + serial + " handed over once in " + one_time + "\n");
  print("hot-plug handler signalled to process " + dev + " again\n");
  return 0;
}

}  // namespace quarn::cli
