#include "security/store_line.h"

#include "quarn.h"
#include "text/field.h"
#include "text/scan_format.h"

namespace quarn::security {
namespace {

// " : " twice and the line feed.
constexpr std::size_t kEntryPunctuation = 7;

}  // namespace

bool is_one_word(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (text::is_blank(c)) return false;
  }
  return true;
}

int parse_store_line(std::string_view line, StoreWords& words) {
  const std::span<char> fields[kStoreLineWords] = {words.serial, words.auto_mount, words.encoded,
                                                   words.hint};
  text::FormatScan scan(line);
  int taken = 0;
  for (const auto field : fields) {
    if (taken > 0) scan.literal(" : ");
    if (!scan.word(field).ok()) break;
    ++taken;
  }
  return taken;
}

bool storable_entry(std::string_view serial, std::string_view auto_mount, std::string_view passwd) {
  if (passwd.size() > kMaxPasswordLen) return false;
  // The whole line, line feed included, must come back in one read, or the
  // password would be cut off its end.
  const std::size_t encoded = (passwd.size() + 2) / 3 * 4;
  if (serial.size() + auto_mount.size() + encoded + kEntryPunctuation > kStoreLineLen - 1) return false;
  // An empty serial would write " : flag : ..." and read back as the serial
  // ":", so the entry could never be found, yet the save would report success.
  // A device chooses its own serial: one holding a blank would write a line
  // whose first words are another disk's entry ("VICTIM : 0 : <password>"),
  // and a line feed would start a line of its own.
  if (!is_one_word(serial)) return false;
  // The flag is handed back in a field of its own width; a longer one would
  // be stored whole and read back cut, another flag than the one saved.
  return is_one_word(auto_mount) && auto_mount.size() < QUARN_AUTO_MOUNT_LEN;
}

bool format_store_entry(std::span<char> out, std::string_view serial, std::string_view auto_mount,
                        std::string_view encoded) {
  return text::format_into(out, "%.*s : %.*s : %.*s\n", static_cast<int>(serial.size()), serial.data(),
                           static_cast<int>(auto_mount.size()), auto_mount.data(),
                           static_cast<int>(encoded.size()), encoded.data());
}

}  // namespace quarn::security
