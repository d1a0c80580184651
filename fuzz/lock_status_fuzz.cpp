// The drive-security tool's answers: the first line of its status command,
// and the hint file it writes (16-bit little-endian units), decoded into
// buffers of every size a caller might give.
#include <cstring>
#include <span>
#include <string>

#include "fuzz/fuzz_support.h"
#include "security/hint_text.h"
#include "security/lock_status.h"

namespace sec = quarn::security;

namespace {

void check_status(std::string_view line) {
  const std::string text(line);
  const sec::StatusCode code = sec::classify_status(line);
  const bool open = text.find("[0]") != std::string::npos;
  const bool locked = !open && (text.find("[1]") != std::string::npos || text.find("[-2]") != std::string::npos ||
                                text.find("[-3]") != std::string::npos || text.find("[-4]") != std::string::npos);
  FUZZ_CHECK(code == (open ? sec::StatusCode::open : locked ? sec::StatusCode::locked : sec::StatusCode::unknown));
  for (const bool remembered : {false, true}) {
    bool asked = false;
    const sec::LockDecision d = sec::decide_lock_state(code, remembered, [&] {
      asked = true;
      return false;
    });
    // The mount table is asked only to tell an open disk's two states apart.
    FUZZ_CHECK(asked == (code == sec::StatusCode::open && !remembered));
    FUZZ_CHECK(d.state == "unlocked" || d.state == "security_off" || d.state == "locked" ||
               d.state == "unsupported");
    FUZZ_CHECK(d.fetch_hint == (code != sec::StatusCode::unknown));
  }
}

void check_hint(const uint8_t* data, std::size_t size) {
  const std::size_t raw_len = size < sec::kHintFileBytes ? size : sec::kHintFileBytes;
  const auto raw = std::as_bytes(std::span(data, raw_len));
  for (const std::size_t out_len : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{64},
                                    sec::kHintTextLen}) {
    char out[sec::kHintTextLen + 1];
    std::memset(out, 'x', sizeof out);
    const std::string_view hint = sec::decode_hint(raw, std::span(out, out_len));
    FUZZ_CHECK(out[out_len] == 'x');  // nothing written past the buffer
    if (out_len == 0) continue;
    FUZZ_CHECK(hint.data() == out && hint.size() < out_len && out[hint.size()] == '\0');
    FUZZ_CHECK(hint.size() <= (raw_len + 1) / 2);
    for (std::size_t i = 0; i < hint.size(); ++i) {
      FUZZ_CHECK(hint[i] != '\0');
      FUZZ_CHECK(static_cast<uint8_t>(hint[i]) == data[2 * i]);
    }
    // The text ends at a zero unit, at the end of the file or where the buffer is full.
    const std::size_t next = 2 * hint.size();
    FUZZ_CHECK(hint.size() == out_len - 1 || next >= raw_len || data[next] == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  bool first = true;
  quarn::fuzz::for_each_piece(data, size, sec::kStatusLineLen, [&](std::string_view piece, char*) {
    if (first) check_status(piece);
    first = false;
  });
  check_hint(data, size);
  return 0;
}
