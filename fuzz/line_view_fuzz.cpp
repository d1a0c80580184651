// The line reader's views against its copying reads, piece for piece: the
// first bytes choose the buffer's size and how far into the chunk the text
// starts, so that its lines meet the chunk's ends at every place.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace pf = quarn::platform;

namespace {

struct Reading {
  std::vector<std::string> pieces;
  bool failed = false;
};

int input_fd(const std::string& text) {
  static const int fd = ::memfd_create("fuzz-input", 0);
  if (fd < 0) std::abort();
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
      ::lseek(fd, 0, SEEK_SET) != 0)
    std::abort();
  return fd;
}

Reading read_all(const std::string& text, std::size_t n, bool lines, bool view) {
  pf::LineReader reader(input_fd(text));
  // Two buffers by turns, as the partition list reads: a view given in one
  // must outlive the next read.
  std::vector<char> buffers[2] = {std::vector<char>(n + 1), std::vector<char>(n + 1)};
  Reading r;
  std::span<char> last;
  std::string last_text;
  for (;;) {
    const std::span<char> out = buffers[r.pieces.size() % 2];
    if (!view) {
      const auto p = lines ? reader.next_line(out) : reader.next_piece(out);
      if (!p) break;
      r.pieces.emplace_back(*p);
      continue;
    }
    const auto p = lines ? reader.next_line_view(out) : reader.next_piece_view(out);
    if (!last.empty()) FUZZ_CHECK(std::string_view(last.data(), last.size()) == last_text);
    if (!p) break;
    FUZZ_CHECK(p->size() <= n);
    FUZZ_CHECK(p->data()[p->size()] == '\0');
    r.pieces.emplace_back(p->data(), p->size());
    // A parser may change the view in place: no later piece may show it.
    if (!p->empty()) p->data()[0] ^= 0x20;
    last = *p;
    last_text.assign(last.data(), last.size());
  }
  r.failed = reader.failed();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static constexpr std::size_t kSizes[] = {1, 2, 3, 63, 64, 127, 255, 256, 2047, 2048, 2049, 4095, 4096, 8191};
  const std::size_t n = kSizes[data[0] % std::size(kSizes)];
  // Filler lines of 63 characters and a line of the rest, so the input's
  // first byte falls anywhere in the chunk.
  const std::size_t offset = (static_cast<std::size_t>(data[1]) << 8 | data[2]) % 8192;
  std::string text;
  for (std::size_t i = 0; i + 64 <= offset; i += 64) text += std::string(63, 'f') + "\n";
  text += std::string(offset % 64, 'g');
  text.append(reinterpret_cast<const char*>(data + 3), size - 3);
  for (const bool lines : {false, true}) {
    const Reading copied = read_all(text, n, lines, false);
    const Reading viewed = read_all(text, n, lines, true);
    FUZZ_CHECK(copied.failed == viewed.failed);
    FUZZ_CHECK(copied.pieces.size() == viewed.pieces.size());
    for (std::size_t i = 0; i < copied.pieces.size(); ++i) FUZZ_CHECK(copied.pieces[i] == viewed.pieces[i]);
  }
  return 0;
}
