// A failing storage medium for one file: reads of it deliver its first bytes
// and then fail with EIO, as a bad flash page makes them. The shim replaces
// the C library's read() in the program it is linked into (as an LD_PRELOAD
// library would), so the library's own code meets the fault where it reads.
#pragma once

#include <cstddef>
#include <string>

namespace quarn::test {

class ReadFault {
 public:
  // Arms the fault for the file that host_path names now (its device and
  // inode, so a later rename does not move it). Reads of other files pass.
  ReadFault(const std::string& host_path, std::size_t good_bytes);
  ~ReadFault();
  ReadFault(const ReadFault&) = delete;
  ReadFault& operator=(const ReadFault&) = delete;

  // Reads that failed so far: zero means the fault was never reached.
  unsigned failures() const;
};

}  // namespace quarn::test
