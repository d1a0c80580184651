// What an exported call may remember while it lasts: a call resolves
// thousands of paths, starts tools and looks up sizes, and reading the same
// source for each was most of its work. The outermost of nested scopes begins
// the memory and ends it, so the next call reads everything afresh and a
// caller that changes a file, a tool or the environment between calls sees
// the change. One thread per process, as the library's contract.
#pragma once

namespace quarn::platform {

// Memory names one kind of remembered state: a static `int depth` and the
// static `begin()` and `end()` that start and forget it.
template <class Memory>
class CallScope {
 public:
  CallScope() {
    if (Memory::depth++ == 0) Memory::begin();
  }
  ~CallScope() {
    if (--Memory::depth == 0) Memory::end();
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  static bool open() { return Memory::depth > 0; }
};

}  // namespace quarn::platform
