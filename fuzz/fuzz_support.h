// Shared pieces of the fuzz targets: the input read back through the
// library's own line reader (so pieces are cut exactly as the library cuts a
// file), a scratch appliance root for targets that go through the exported
// scans, and the check that stops a run at the first broken promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/lines.h"

namespace quarn::fuzz {

// A broken promise is a crash, so the fuzzer keeps the input that shows it.
#define FUZZ_CHECK(cond)                                                              \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);   \
      std::abort();                                                                   \
    }                                                                                 \
  } while (0)

// A C field the library wrote: terminated inside its width.
template <std::size_t N>
bool terminated(const char (&field)[N]) {
  return std::memchr(field, '\0', N) != nullptr;
}

// Whether view lies inside [base, base + size).
inline bool inside(std::string_view view, const char* base, std::size_t size) {
  return view.empty() || (view.data() >= base && view.data() + view.size() <= base + size);
}

// How a reader of the library takes a long line: in pieces, or its first
// piece with the rest dropped.
enum class Reading { pieces, lines };

// The input as a file descriptor, read by the library's LineReader with a
// buffer of piece_len bytes. fn receives each piece and the buffer it lives
// in (the library's callers clean and parse that buffer in place).
template <typename Fn>
void for_each_piece(const uint8_t* data, std::size_t size, std::size_t piece_len, Fn&& fn,
                    Reading reading = Reading::pieces) {
  static const int fd = ::memfd_create("fuzz-input", 0);
  if (fd < 0) std::abort();
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size) ||
      ::lseek(fd, 0, SEEK_SET) != 0)
    std::abort();
  platform::LineReader lines(fd);
  char buf[4096];
  FUZZ_CHECK(piece_len <= sizeof buf);
  const std::span<char> out(buf, piece_len);
  while (const auto piece = reading == Reading::pieces ? lines.next_piece(out) : lines.next_line(out)) {
    FUZZ_CHECK(piece->size() < piece_len);
    FUZZ_CHECK(inside(*piece, buf, piece_len));
    fn(*piece, buf);
  }
}

// A scratch appliance root, made once per fuzzing process and removed at its
// end; QUARN_SYSROOT points at it.
class ScratchRoot {
 public:
  static ScratchRoot& get() {
    static ScratchRoot root;
    return root;
  }
  const std::string& path() const { return path_; }
  std::string host(std::string_view abs) const { return path_ + std::string(abs); }
  void write(std::string_view abs, const uint8_t* data, std::size_t size) const {
    FILE* f = std::fopen(host(abs).c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
  }
  void remove(std::string_view abs) const { ::unlink(host(abs).c_str()); }

 private:
  ScratchRoot() {
    char tmpl[] = "/tmp/quarn-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    path_ = tmpl;
    for (const char* d : {"/proc", "/proc/bus", "/proc/bus/usb", "/proc/scsi", "/sys", "/sys/class",
                          "/sys/class/scsi_host", "/sys/bus", "/sys/bus/usb", "/sys/bus/usb/devices", "/tmp",
                          "/etc", "/dev"})
      ::mkdir(host(d).c_str(), 0755);
    ::setenv("QUARN_SYSROOT", path_.c_str(), 1);
  }
  ~ScratchRoot() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string path_;
};

}  // namespace quarn::fuzz
