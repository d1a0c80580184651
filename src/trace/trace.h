// The library's only log: the caller's debug trace on standard error.
#pragma once

#include "quarn.h"

namespace quarn {

// Whether the caller has the trace on. A pass makes trace lines per partition,
// and with the trace off none of their arguments is worth computing.
inline bool trace_on() { return dbg_flag != 0; }

}  // namespace quarn

// Source position as the build gives it: the file's base name and line.
#define QUARN_TRACE(...) \
  (::quarn::trace_on() ? static_cast<void>(debug_printf(__FILE_NAME__, __LINE__, __VA_ARGS__)) : static_cast<void>(0))
