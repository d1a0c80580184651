#include "platform/mounts.h"

#include <cstdlib>
#include <cstring>

namespace quarn::platform {
namespace {

// What a character is to the splitter. The mount table's words are parted by
// spaces and tabs only, as getmntent parts them: not scanf's white space, so
// not the shared reader's rule. A line ends at its NUL or its first line feed.
enum CharKind : unsigned char { kWordChar, kGap, kLineEnd, kBackslash };

struct CharKinds {
  unsigned char kind[256] = {};
  constexpr CharKinds() {
    kind[static_cast<unsigned char>(' ')] = kGap;
    kind[static_cast<unsigned char>('\t')] = kGap;
    kind[0] = kLineEnd;
    kind[static_cast<unsigned char>('\n')] = kLineEnd;
    kind[static_cast<unsigned char>('\\')] = kBackslash;
  }
};
constexpr CharKinds kKinds;

// One table look-up a character: the splitter runs over every byte of every
// line of the table, twice a pass, and the table has a line per share.
CharKind kind_of(char c) { return static_cast<CharKind>(kKinds.kind[static_cast<unsigned char>(c)]); }

// Decodes the escapes the kernel writes for blanks, tabs, line feeds and
// backslashes in a word, in place; returns the word's new end. Kept out of
// the splitter's loop: few words hold a backslash, and inlined it would make
// every word pay for its registers.
[[gnu::noinline, gnu::cold]] char* decode_word(char* word) {
  static constexpr struct {
    const char* escape;
    char value;
  } kEscapes[] = {{"\\040", ' '}, {"\\011", '\t'}, {"\\012", '\n'}, {"\\134", '\\'}, {"\\\\", '\\'}};
  char* out = word;
  for (const char* in = word; *in;) {
    bool decoded = false;
    for (const auto& e : kEscapes) {
      if (*in != '\\') break;
      const std::size_t n = std::strlen(e.escape);
      if (std::strncmp(in, e.escape, n) == 0) {
        *out++ = e.value;
        in += n;
        decoded = true;
        break;
      }
    }
    if (!decoded) *out++ = *in++;
  }
  *out = '\0';
  return out;
}

struct Word {
  char* begin;
  char* end;  // its terminating NUL
};

// The next word of the line, terminated in place and decoded; "" once the
// line is used up. Only a word that holds a backslash is decoded: the others
// are used where they lie.
Word next_word(char*& rest) {
  while (kind_of(*rest) == kGap) ++rest;
  char* const word = rest;
  char* end = rest;
  bool escaped = false;
  for (;; ++end) {
    const CharKind k = kind_of(*end);
    if (k == kWordChar) continue;
    if (k != kBackslash) break;
    escaped = true;
  }
  // Past a gap the line goes on; at its end every later word is "".
  rest = kind_of(*end) == kGap ? end + 1 : end;
  *end = '\0';
  if (escaped) end = decode_word(word);
  return {word, end};
}

int next_number(char*& rest) {
  return static_cast<int>(std::strtol(next_word(rest).begin, nullptr, 10));
}

// Where the entry's first word starts, or nullptr for a blank line or a
// comment, which are no entry.
char* entry_start(std::span<char> line) {
  if (line.empty()) return nullptr;
  line.back() = '\0';
  char* rest = line.data();
  while (kind_of(*rest) == kGap) ++rest;
  if (kind_of(*rest) == kLineEnd || *rest == '#') return nullptr;
  return rest;
}

}  // namespace

bool parse_mount_line(std::span<char> line, mntent& entry) {
  char* rest = entry_start(line);
  if (!rest) return false;
  entry.mnt_fsname = next_word(rest).begin;
  entry.mnt_dir = next_word(rest).begin;
  entry.mnt_type = next_word(rest).begin;
  entry.mnt_opts = next_word(rest).begin;
  entry.mnt_freq = next_number(rest);
  entry.mnt_passno = next_number(rest);
  return true;
}

bool parse_mount_device(std::span<char> line, std::string_view& device) {
  char* rest = entry_start(line);
  if (!rest) return false;
  const Word word = next_word(rest);
  device = std::string_view(word.begin, static_cast<std::size_t>(word.end - word.begin));
  return true;
}

bool MountTable::next(mntent& entry) {
  // An over-long line is dropped past the buffer, as getmntent drops it. The
  // parser splits the line where it lies, up to the NUL the reader puts after it.
  while (const auto line = file_.lines().next_line_view(buf_)) {
    if (parse_mount_line(std::span(line->data(), line->size() + 1), entry)) return true;
  }
  return false;
}

bool MountTable::next_device(std::string_view& device) {
  while (const auto line = file_.lines().next_line_view(buf_)) {
    if (parse_mount_device(std::span(line->data(), line->size() + 1), device)) return true;
  }
  return false;
}

}  // namespace quarn::platform
