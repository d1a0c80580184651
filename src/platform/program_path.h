// Where a tool's program file is, found the way the shell finds it.
#pragma once

#include <span>
#include <string_view>

#include "platform/call_scope.h"

namespace quarn::platform {

// The program file that `name` starts: `name` itself when it holds a slash,
// else the first executable regular file named so in a PATH directory (an
// empty entry is the current directory; no PATH means /bin:/usr/bin).
// False when there is none or its path does not fit out.
//
// Looked up before starting the tool so that a missing tool is known in the
// caller: the C library only learns of a failed exec from the child, and a
// child that cannot report back (as under user-mode emulation, where the
// vfork-style start becomes a fork) would look like a tool that ran and
// printed nothing.
bool find_program(std::string_view name, std::span<char> out);

// The same, looked up on PATH every time.
bool look_up_program(std::string_view name, std::span<char> out);

// While a ProgramScope lives, each tool is looked up on PATH once (a stat
// and an access per directory tried, on every start, were most of a pass's
// system calls).
struct ProgramMemory {
  static int depth;
  static void begin();
  static void end() { begin(); }
};
using ProgramScope = CallScope<ProgramMemory>;

}  // namespace quarn::platform
