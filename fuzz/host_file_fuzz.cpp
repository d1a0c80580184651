// The storage driver's per-host file, line by line as the host scan takes it:
// key and value, then the vendor/product normalisation or the serial decoding
// into a record's field.
#include <cstring>

#include "discovery/host_file.h"
#include "fuzz/fuzz_support.h"
#include "quarn.h"
#include "text/field.h"

namespace dc = quarn::discovery;
using quarn::fuzz::inside;
using quarn::fuzz::terminated;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  DeviceRecord record{};
  quarn::fuzz::for_each_piece(data, size, dc::kHostFileLineLen, [&](std::string_view, char* line) {
    Clean_End_Character(line);
    const std::size_t cleaned = std::strlen(line);
    const dc::HostFileLine parsed = dc::parse_host_line(std::string_view(line, cleaned));
    FUZZ_CHECK(parsed.value.size() < dc::kHostValueLen);
    FUZZ_CHECK(inside(parsed.value, line, cleaned));
    if (parsed.key == dc::HostKey::none) {
      FUZZ_CHECK(parsed.value.empty());
      return;
    }
    char value[dc::kHostValueLen];
    const std::size_t kept = quarn::text::copy_into(value, parsed.value);
    if (parsed.key == dc::HostKey::serial) {
      Convert_Serail_Number(value);
      // Decoding never lengthens the text.
      FUZZ_CHECK(std::strlen(value) <= kept);
      quarn::text::copy_into(record.serial_num, quarn::text::field_text(value));
    } else {
      // Normalisation replaces characters one for one.
      FUZZ_CHECK(LIB_Convert_Char(value) == static_cast<int>(std::strlen(value)));
      FUZZ_CHECK(std::strlen(value) == kept);
      // No shell or path punctuation survives it.
      FUZZ_CHECK(std::strpbrk(value, " /\\:;\"'<>|&$`") == nullptr);
      quarn::text::copy_into(parsed.key == dc::HostKey::vendor ? record.manufacturer : record.product,
                             quarn::text::field_text(value));
    }
  });
  FUZZ_CHECK(terminated(record.manufacturer) && terminated(record.product) && terminated(record.serial_num));
  // The size text of any block count fits its field.
  uint64_t blocks = 0;
  std::memcpy(&blocks, data, size < sizeof blocks ? size : sizeof blocks);
  char size_text[QUARN_SIZE_TEXT_LEN];
  std::memset(size_text, 'x', sizeof size_text);
  size_text[0] = '\0';
  Convert_Units(blocks, size_text);
  FUZZ_CHECK(terminated(size_text));
  return 0;
}
