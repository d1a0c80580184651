#include <cstdarg>
#include <cstdio>

#include "quarn.h"

extern "C" {

QUARN_API int dbg_flag = 0;
QUARN_API char active_dev[16] = {};

int debug_printf(const char* file, int line, const char* fmt, ...) {
  if (dbg_flag == 0 || !fmt) return 0;
  std::fprintf(stderr, "[%s:%d:%.*s] ", file ? file : "", line, static_cast<int>(sizeof active_dev),
               active_dev);
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stderr, fmt, args);
  va_end(args);
  return 0;
}

}  // extern "C"
