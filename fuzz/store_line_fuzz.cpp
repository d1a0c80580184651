// The unlock password store's lines: the words of each line with those of the
// line before carried over, and the entries a save writes, which must read
// back as their own words.
#include <cctype>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "quarn.h"
#include "security/store_line.h"
#include "text/field.h"

namespace sec = quarn::security;
using quarn::fuzz::terminated;
using quarn::text::field_text;

namespace {

bool has_blank(std::string_view w) {
  for (const char c : w)
    if (std::isspace(static_cast<unsigned char>(c))) return true;
  return false;
}

// An entry built from the input: serial, flag and password split at the first
// two 0x01 bytes.
void check_entry(std::string_view input) {
  const std::size_t a = input.find('\x01');
  if (a == std::string_view::npos) return;
  const std::size_t b = input.find('\x01', a + 1);
  if (b == std::string_view::npos) return;
  const std::string serial(input.substr(0, a));
  const std::string flag(input.substr(a + 1, b - a - 1));
  const std::string passwd(input.substr(b + 1));
  if (serial.find('\0') != std::string::npos || flag.find('\0') != std::string::npos ||
      passwd.find('\0') != std::string::npos)
    return;  // a C caller cannot pass these
  if (!sec::storable_entry(serial, flag, passwd)) return;

  char encoded[sec::kEncodedLen] = {};
  FUZZ_CHECK(LIB_USB_Encode_b64(encoded, passwd.c_str(), sizeof encoded) >= 0);
  char line[sec::kStoreLineLen];
  FUZZ_CHECK(sec::format_store_entry(line, serial, flag, encoded));

  // Read back as the store reader takes it.
  Clean_End_Character(line);
  sec::StoreWords words;
  const int count = sec::parse_store_line(line, words);
  // A serial of one word comes back as itself, with the flag and password
  // (an empty password is no word).
  if (!serial.empty() && !has_blank(serial)) {
    FUZZ_CHECK(count == (passwd.empty() ? 2 : 3));
    if (passwd.empty()) return;
    FUZZ_CHECK(field_text(words.serial) == serial);
    FUZZ_CHECK(field_text(words.auto_mount) == flag);
    char decoded[sec::kEncodedLen + 1] = {};
    FUZZ_CHECK(LIB_USB_Decode_b64(decoded, words.encoded, sec::kEncodedLen) == static_cast<int>(passwd.size()));
    FUZZ_CHECK(passwd == decoded);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  sec::StoreWords words;
  quarn::fuzz::for_each_piece(data, size, sec::kStoreLineLen, [&](std::string_view, char* line) {
    Clean_End_Character(line);
    const int count = sec::parse_store_line(line, words);
    FUZZ_CHECK(count >= 0 && count <= sec::kStoreLineWords);
    FUZZ_CHECK(terminated(words.serial) && terminated(words.auto_mount) && terminated(words.encoded) &&
               terminated(words.hint));
    const std::string_view taken[] = {field_text(words.serial), field_text(words.auto_mount),
                                      field_text(words.encoded), field_text(words.hint)};
    for (int i = 0; i < count; ++i) {
      FUZZ_CHECK(!taken[i].empty() && !has_blank(taken[i]));
      // Each word is held whole.
      FUZZ_CHECK(std::strstr(line, std::string(taken[i]).c_str()) != nullptr);
    }
    // Decoding a word of the store never writes past its buffer.
    char decoded[sec::kEncodedLen + 1];
    LIB_USB_Decode_b64(decoded, words.encoded, sec::kEncodedLen);
  });
  check_entry(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
