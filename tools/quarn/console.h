// The library prints a few console lines of its own on standard output (the
// device tree walk's "wait usb ready"), and tools it starts inherit it. While
// a LibraryConsole lives, all of that goes to standard error, so that what
// quarn prints on standard output stays a clean table, XML or JSON.
#pragma once

namespace quarn::cli {

class LibraryConsole {
 public:
  LibraryConsole();
  ~LibraryConsole();
  LibraryConsole(const LibraryConsole&) = delete;
  LibraryConsole& operator=(const LibraryConsole&) = delete;

 private:
  int saved_stdout_;
};

}  // namespace quarn::cli
