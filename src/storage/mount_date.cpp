// The date shown for a shared partition: the modification time of its mount
// directory, which while mounted is that of the file system's root.
#include <cstring>
#include <span>
#include <sys/stat.h>

#include "platform/files.h"
#include "quarn.h"
#include "text/number_text.h"

extern "C" {

void Get_Mount_Date(const char* path, char* out) {
  if (!out) return;
  if (!path || path[0] == '\0') {
    out[0] = '\0';
    return;
  }
  std::memset(out, 0, QUARN_DATE_LEN);
  struct stat st;
  // A missing directory leaves the date empty rather than a made-up time.
  if (!quarn::platform::lstat_path(path, st)) return;
  // long long: a 32-bit long would wrap for dates past 2038. The terminator
  // is the field's own zero behind the digits.
  quarn::text::decimal_into(std::span(out, QUARN_DATE_LEN - 1), static_cast<long long>(st.st_mtime));
}

}  // extern "C"
