// The mount table's lines: the splitter, which decodes only words that hold
// a backslash and reads the device alone when asked, against the rules
// written out plainly.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <mntent.h>

#include "fuzz/fuzz_support.h"
#include "platform/mounts.h"

namespace pf = quarn::platform;

namespace {

std::string plain_decode(std::string_view word) {
  static constexpr struct {
    std::string_view escape;
    char value;
  } kEscapes[] = {{"\\040", ' '}, {"\\011", '\t'}, {"\\012", '\n'}, {"\\134", '\\'}, {"\\\\", '\\'}};
  std::string out;
  for (std::size_t i = 0; i < word.size();) {
    bool decoded = false;
    for (const auto& e : kEscapes) {
      if (word.substr(i, e.escape.size()) == e.escape) {
        out += e.value;
        i += e.escape.size();
        decoded = true;
        break;
      }
    }
    if (!decoded) out += word[i++];
  }
  return out;
}

// The line up to its first line feed, parted at runs of spaces and tabs; no
// words for a blank line or a comment.
std::vector<std::string> plain_words(std::string_view line) {
  line = line.substr(0, line.find('\n'));
  std::vector<std::string> words;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    if (words.empty() && line[i] == '#') break;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    words.push_back(plain_decode(line.substr(start, i - start)));
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // A small buffer, so over-long lines are met as often as whole ones.
  quarn::fuzz::for_each_piece(data, size, 256, [](std::string_view piece, char*) {
    const std::vector<std::string> words = plain_words(piece);
    std::vector<char> whole(piece.begin(), piece.end());
    whole.push_back('\0');
    std::vector<char> alone = whole;
    mntent e{};
    std::string_view device;
    const bool entry = pf::parse_mount_line(whole, e);
    FUZZ_CHECK(pf::parse_mount_device(alone, device) == entry);
    FUZZ_CHECK(entry == !words.empty());
    if (!entry) return;
    const auto word = [&](std::size_t i) { return i < words.size() ? words[i] : std::string(); };
    FUZZ_CHECK(device == word(0));
    FUZZ_CHECK(e.mnt_fsname == word(0));
    FUZZ_CHECK(e.mnt_dir == word(1));
    FUZZ_CHECK(e.mnt_type == word(2));
    FUZZ_CHECK(e.mnt_opts == word(3));
    FUZZ_CHECK(e.mnt_freq == static_cast<int>(std::strtol(word(4).c_str(), nullptr, 10)));
    FUZZ_CHECK(e.mnt_passno == static_cast<int>(std::strtol(word(5).c_str(), nullptr, 10)));
  }, quarn::fuzz::Reading::lines);
  return 0;
}
