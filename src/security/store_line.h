// One line of the unlock password store:
//   serial : auto_mount : encoded password [: hint]
// words separated by white space, a colon and white space, as the format
// "%s : %s : %s : %s" reads them.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace quarn::security {

// A store line is read at most this many characters at a time (buffer with
// its NUL).
inline constexpr std::size_t kStoreLineLen = 256;
inline constexpr int kStoreLineWords = 4;
// Encoded passwords are held in 64 bytes: 63 base64 characters, 45 bytes of
// password.
inline constexpr std::size_t kEncodedLen = 64;
inline constexpr std::size_t kMaxPasswordLen = 45;
inline constexpr int kMaxStoreEntries = 10;

// The words of the lines read so far. A line that ends early leaves the
// words it does not reach as the line before left them, so the struct is kept
// across the lines of one read of the store. Each word is held whole: a word
// of a line that fits its buffer fits here.
struct StoreWords {
  char serial[kStoreLineLen] = "";
  char auto_mount[kStoreLineLen] = "";
  char encoded[kStoreLineLen] = "";
  char hint[kStoreLineLen] = "";
};

// Reads the words of one line (its line end already removed). The number of
// words the line itself supplied, 0 to 4.
int parse_store_line(std::string_view line, StoreWords& words);

// A non-empty text without white space: what a store line can hold as one
// word, and so the only serial a line can be saved or found under.
bool is_one_word(std::string_view text);

// Whether an entry can be written as a line that reads back as its own
// words: a serial of one word (a blank would let it forge the first words of
// another disk's entry, a line feed a whole line), an auto-mount flag of one
// word that fits the caller's field (a blank in it would shift the password
// out of its place, and the reader would then take another line's password),
// and a password that the encoded field holds whole, in a line that one read
// of the store takes whole.
bool storable_entry(std::string_view serial, std::string_view auto_mount, std::string_view passwd);

// The line written for a new entry, "%s : %s : %s\n"; false when it does not
// fit out.
bool format_store_entry(std::span<char> out, std::string_view serial, std::string_view auto_mount,
                        std::string_view encoded);

}  // namespace quarn::security
