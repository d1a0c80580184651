// How the commands fail: main prints "quarn: <message>" on standard error and
// exits with the code that the kind of failure carries.
#pragma once

#include <stdexcept>
#include <string>

namespace quarn::cli {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The command could not do its job.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The command line was wrong; `command` names the command whose help applies.
class UsageError : public std::runtime_error {
 public:
  UsageError(const std::string& message, std::string command = {})
      : std::runtime_error(message), command_(std::move(command)) {}
  const std::string& command() const { return command_; }

 private:
  std::string command_;
};

}  // namespace quarn::cli
