#include "storage/blkid_line.h"

#include <array>
#include <cstdint>

#include "text/field.h"

namespace quarn::storage {
namespace {

constexpr std::string_view kDeviceEnd = ": ";
constexpr std::string_view kLabelKey = "LABEL";
constexpr std::string_view kTypeKey = "TYPE";

// What a character may be in a line, looked up: the reader tests every
// character of every line of a pass.
enum CharClass : uint8_t {
  kKeyChar = 1,          // A-Z 0-9 _
  kValueStop = 2,        // what a value's reading stops at: " \ ^
  kUnusableInLabel = 4,  // unusable in a share or path name: / \ : * ? " < > |
  kNotInType = 8,        // " \ (no file-system type is named so)
  kValuePlain = 16,      // all but kValueStop
};
constexpr std::array<uint8_t, 256> kClasses = [] {
  std::array<uint8_t, 256> t{};
  const auto add = [&](std::string_view chars, uint8_t c) {
    for (const char ch : chars) t[static_cast<unsigned char>(ch)] |= c;
  };
  for (char ch = 'A'; ch <= 'Z'; ++ch) t[static_cast<unsigned char>(ch)] |= kKeyChar;
  add("0123456789_", kKeyChar);
  add("\"\\^", kValueStop);
  for (auto& c : t) {
    if ((c & kValueStop) == 0) c |= kValuePlain;
  }
  add("/\\:*?\"<>|", kUnusableInLabel);
  add("\"\\", kNotInType);
  return t;
}();

bool is(char c, CharClass k) { return (kClasses[static_cast<unsigned char>(c)] & k) != 0; }

bool holds_any(std::string_view text, CharClass k) {
  for (const char c : text) {
    if (is(c, k)) return true;
  }
  return false;
}

// Length of the run of characters of class k that text holds from `from`
// (at most its size) on. Four characters are looked at per test of the
// bound: every character of every line of a pass is read here.
[[gnu::always_inline]] inline std::size_t run_of(std::string_view text, std::size_t from, CharClass k) {
  const char* const begin = text.data() + from;
  const char* const end = text.data() + text.size();
  const char* p = begin;
  for (; end - p >= 4; p += 4) {
    if (!is(p[0], k)) return p - begin;
    if (!is(p[1], k)) return p + 1 - begin;
    if (!is(p[2], k)) return p + 2 - begin;
    if (!is(p[3], k)) return p + 3 - begin;
  }
  while (p != end && is(*p, k)) ++p;
  return p - begin;
}

std::size_t key_length(std::string_view text, std::size_t from = 0) {
  return run_of(text, from, kKeyChar);
}

// Whether `="` stands at `at`, behind a key.
bool opens_value(std::string_view text, std::size_t at) {
  return at + 2 <= text.size() && text[at] == '=' && text[at + 1] == '"';
}

constexpr std::size_t kNone = std::string_view::npos;

// key == wanted for a key of at least one character, told apart by length
// and first character before memcmp compares the rest: most keys of a line
// are none of those asked for.
bool same_key(std::string_view key, std::string_view wanted) {
  return key.size() == wanted.size() && key.front() == wanted.front() && key == wanted;
}

// Whether a closing quote may stand at j (inline: it runs at every closing
// quote of every line): the line's end behind it (next is
// then 0), or a blank and the next `KEY="` (next is then its key's length).
inline bool closes_value(std::string_view pairs, std::size_t j, std::size_t& next) {
  const std::size_t after = j + 1;
  next = 0;
  if (after >= pairs.size() || pairs[after] == '\n') return true;
  if (pairs[after] != ' ') return false;
  next = key_length(pairs, after + 1);
  return next > 0 && opens_value(pairs, after + 1 + next);
}

// blkid prints the control byte 0x1C as `^\`, so a caret before a backslash
// is read both ways (that byte, or a caret before an escape), and the value
// ends at the first quote either reading closes it with. The readings start
// at from, where the one reading before them stands.
std::size_t value_end_both_ways(std::string_view pairs, std::size_t from, std::size_t& next) {
  // Where a reading may stand next: a window of four positions from j on
  // suffices, as no reading steps further than three.
  bool reach[4] = {true, false, false, false};
  std::size_t live = 1;
  for (std::size_t j = from; j < pairs.size() && live > 0; ++j) {
    if (!reach[(j - from) % 4]) continue;
    reach[(j - from) % 4] = false;
    --live;
    const auto mark = [&](std::size_t p) {
      bool& r = reach[(p - from) % 4];
      if (!r) ++live;
      r = true;
    };
    const char c = pairs[j];
    if (c == '"') {
      if (closes_value(pairs, j, next)) return j;
      continue;
    }
    if (c == '\\') {
      mark(j + 2);
    } else if (c == '^' && j + 1 < pairs.size() && pairs[j + 1] == '\\') {
      mark(j + 1);
      mark(j + 2);
    } else {
      mark(j + 1);
    }
  }
  return kNone;
}

// The quote that closes the value starting at start, or kNone when the pair
// is not whole. A backslash takes the character after it into the value; an
// unescaped quote where a closing quote may stand closes it, and one where
// none may stand is no pair. Until a `^\`, there is one reading, and almost
// every value holds none. next is the length of the next pair's key, which
// closing the value has read, or 0 when the line ends.
std::size_t value_end(std::string_view pairs, std::size_t start, std::size_t& next) {
  const std::size_t n = pairs.size();
  std::size_t j = start;
  for (;;) {
    if (j >= n) return kNone;
    j += run_of(pairs, j, kValuePlain);
    if (j >= n) return kNone;
    if (pairs[j] == '"') return closes_value(pairs, j, next) ? j : kNone;
    if (pairs[j] == '\\') {
      j += 2;
    } else if (pairs[j] == '^' && j + 1 < n && pairs[j + 1] == '\\') {
      return value_end_both_ways(pairs, j, next);
    } else {
      ++j;
    }
  }
}

}  // namespace

std::optional<std::string_view> blkid_pairs(std::string_view line, std::string_view device) {
  if (device.empty() || !text::starts_with(line, device)) return std::nullopt;
  line.remove_prefix(device.size());
  if (!text::starts_with(line, kDeviceEnd)) return std::nullopt;
  line.remove_prefix(kDeviceEnd.size());
  return line;
}

void blkid_values(std::string_view pairs, std::span<const std::string_view> keys,
                  std::span<std::optional<std::string_view>> values) {
  for (auto& v : values) v.reset();
  std::size_t missing = keys.size();
  std::size_t at = 0;
  std::size_t k = key_length(pairs);
  if (k == 0 || !opens_value(pairs, k)) return;
  // The pair at `at`, its key k characters long and followed by `="`.
  while (missing > 0) {
    const std::size_t start = at + k + 2;
    std::size_t next = 0;
    const std::size_t end = value_end(pairs, start, next);
    if (end == kNone) return;
    const std::string_view key(pairs.data() + at, k);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (!values[i] && same_key(key, keys[i])) {
        values[i] = std::string_view(pairs.data() + start, end - start);
        --missing;
      }
    }
    // Pairs are parted by one blank, behind which closing the value found
    // the next `KEY="`; the line ends after the last.
    if (next == 0) return;
    at = end + 2;
    k = next;
  }
}

std::optional<std::string_view> blkid_value(std::string_view pairs, std::string_view key) {
  std::optional<std::string_view> value;
  blkid_values(pairs, std::span(&key, 1), std::span(&value, 1));
  return value;
}

std::string_view label_from_value(std::optional<std::string_view> label) {
  // An escaped character is a quote or a backslash, both unusable: the
  // escaped text is judged as it stands.
  if (!label || holds_any(*label, kUnusableInLabel)) return kNoLabel;
  return *label;
}

std::string_view type_from_value(std::optional<std::string_view> type) {
  if (!type || holds_any(*type, kNotInType)) return kUnknownType;
  return *type;
}

std::string_view label_text(std::string_view line, std::string_view device) {
  const auto pairs = blkid_pairs(line, device);
  return label_from_value(pairs ? blkid_value(*pairs, kLabelKey) : std::nullopt);
}

std::string_view fs_type_text(std::string_view line, std::string_view device) {
  const auto pairs = blkid_pairs(line, device);
  return type_from_value(pairs ? blkid_value(*pairs, kTypeKey) : std::nullopt);
}

}  // namespace quarn::storage
