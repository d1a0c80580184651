// Where a tool's program file is, found the way the shell finds it.
#pragma once

#include <span>
#include <string_view>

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

}  // namespace quarn::platform
