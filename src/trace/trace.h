// The library's only log: the caller's debug trace on standard error.
#pragma once

#include "quarn.h"

// Source position as the build gives it: the file's base name and line.
#define QUARN_TRACE(...) debug_printf(__FILE_NAME__, __LINE__, __VA_ARGS__)
