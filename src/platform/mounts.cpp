#include "platform/mounts.h"

#include <cstdlib>
#include <cstring>

namespace quarn::platform {
namespace {

// The mount table's words are parted by spaces and tabs only, as getmntent
// parts them: not scanf's white space, so not the shared reader's rule.
bool is_field_gap(char c) { return c == ' ' || c == '\t'; }

// Decodes the escapes the kernel writes for blanks, tabs, line feeds and
// backslashes in a word, in place.
void decode_word(char* word) {
  static constexpr struct {
    const char* escape;
    char value;
  } kEscapes[] = {{"\\040", ' '}, {"\\011", '\t'}, {"\\012", '\n'}, {"\\134", '\\'}, {"\\\\", '\\'}};
  char* out = word;
  for (const char* in = word; *in;) {
    bool decoded = false;
    // Every escape starts with a backslash: other characters are copied
    // without trying them (that was most of a pass's instructions).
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
}

// The next word of the line, terminated in place; "" once the line is used up.
char* next_word(char*& rest) {
  while (is_field_gap(*rest)) ++rest;
  char* const word = rest;
  while (*rest && !is_field_gap(*rest)) ++rest;
  if (*rest) *rest++ = '\0';
  decode_word(word);
  return word;
}

int next_number(char*& rest) {
  const char* const word = next_word(rest);
  return static_cast<int>(std::strtol(word, nullptr, 10));
}

}  // namespace

bool parse_mount_line(std::span<char> line, mntent& entry) {
  if (line.empty()) return false;
  line.back() = '\0';
  char* rest = line.data();
  rest[std::strcspn(rest, "\n")] = '\0';
  while (is_field_gap(*rest)) ++rest;
  if (*rest == '\0' || *rest == '#') return false;
  entry.mnt_fsname = next_word(rest);
  entry.mnt_dir = next_word(rest);
  entry.mnt_type = next_word(rest);
  entry.mnt_opts = next_word(rest);
  entry.mnt_freq = next_number(rest);
  entry.mnt_passno = next_number(rest);
  return true;
}

const mntent* MountTable::next() {
  // An over-long line is dropped past the buffer, as getmntent drops it.
  while (file_.lines().next_line(buf_)) {
    if (parse_mount_line(buf_, entry_)) return &entry_;
  }
  return nullptr;
}

}  // namespace quarn::platform
