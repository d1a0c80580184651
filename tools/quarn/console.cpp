#include "console.h"

#include <cstdio>
#include <unistd.h>

namespace quarn::cli {

LibraryConsole::LibraryConsole() {
  std::fflush(stdout);
  saved_stdout_ = ::dup(STDOUT_FILENO);
  if (saved_stdout_ >= 0) ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

LibraryConsole::~LibraryConsole() {
  std::fflush(stdout);
  if (saved_stdout_ >= 0) {
    ::dup2(saved_stdout_, STDOUT_FILENO);
    ::close(saved_stdout_);
  }
}

}  // namespace quarn::cli
