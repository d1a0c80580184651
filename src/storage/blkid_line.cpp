#include "storage/blkid_line.h"

#include "text/field.h"

namespace quarn::storage {
namespace {

constexpr std::string_view kUnusableInLabel = "/\\:*?\"<>|";
constexpr std::string_view kDeviceEnd = ": ";
constexpr std::string_view kLabelKey = "LABEL";
constexpr std::string_view kTypeKey = "TYPE";

bool is_key_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

std::size_t key_length(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_key_char(text[i])) ++i;
  return i;
}

// Whether a closing quote may stand here: the line's end, or a blank and
// the next `KEY="` behind it.
bool closes_value(std::string_view after) {
  if (after.empty() || after.front() == '\n') return true;
  if (after.front() != ' ') return false;
  after.remove_prefix(1);
  const std::size_t key = key_length(after);
  return key > 0 && text::starts_with(text::slice(after, key), "=\"");
}

// One `KEY="value"` at the start of rest, taken off it; false when rest does
// not start with a whole pair. A backslash takes the character after it into
// the value; an unescaped quote where a closing quote may stand closes it.
// blkid prints the control byte 0x1C as `^\`, so a caret before a backslash
// is read both ways (that byte, or a caret before an escape), and the value
// ends at the first quote either reading closes it with.
bool take_pair(std::string_view& rest, std::string_view& key, std::string_view& value) {
  const std::size_t k = key_length(rest);
  if (k == 0 || !text::starts_with(text::slice(rest, k), "=\"")) return false;
  key = text::slice(rest, 0, k);
  const std::size_t start = k + 2;
  // Where a reading may stand next: a window of four positions from j on
  // suffices, as no reading steps further than three.
  bool reach[4] = {true, false, false, false};
  std::size_t live = 1;
  for (std::size_t j = start; j < rest.size() && live > 0; ++j) {
    if (!reach[(j - start) % 4]) continue;
    reach[(j - start) % 4] = false;
    --live;
    const auto mark = [&](std::size_t p) {
      bool& r = reach[(p - start) % 4];
      if (!r) ++live;
      r = true;
    };
    const char c = rest[j];
    if (c == '"') {
      if (!closes_value(text::slice(rest, j + 1))) continue;
      value = text::slice(rest, start, j - start);
      rest.remove_prefix(j + 1);
      return true;
    }
    if (c == '\\') {
      mark(j + 2);
    } else if (c == '^' && j + 1 < rest.size() && rest[j + 1] == '\\') {
      mark(j + 1);
      mark(j + 2);
    } else {
      mark(j + 1);
    }
  }
  return false;
}

}  // namespace

std::optional<std::string_view> blkid_pairs(std::string_view line, std::string_view device) {
  if (device.empty() || !text::starts_with(line, device)) return std::nullopt;
  line.remove_prefix(device.size());
  if (!text::starts_with(line, kDeviceEnd)) return std::nullopt;
  line.remove_prefix(kDeviceEnd.size());
  return line;
}

std::optional<std::string_view> blkid_value(std::string_view pairs, std::string_view key) {
  std::string_view k;
  std::string_view v;
  while (take_pair(pairs, k, v)) {
    if (k == key) return v;
    // Pairs are parted by one blank; the line ends after the last.
    if (!pairs.starts_with(' ')) return std::nullopt;
    pairs.remove_prefix(1);
  }
  return std::nullopt;
}

std::string_view label_text(std::string_view line, std::string_view device) {
  const auto pairs = blkid_pairs(line, device);
  const auto label = pairs ? blkid_value(*pairs, kLabelKey) : std::nullopt;
  // An escaped character is a quote or a backslash, both unusable: the
  // escaped text is judged as it stands.
  if (!label || label->find_first_of(kUnusableInLabel) != std::string_view::npos) return kNoLabel;
  return *label;
}

std::string_view fs_type_text(std::string_view line, std::string_view device) {
  const auto pairs = blkid_pairs(line, device);
  const auto type = pairs ? blkid_value(*pairs, kTypeKey) : std::nullopt;
  if (!type || type->find_first_of("\"\\") != std::string_view::npos) return kUnknownType;
  return *type;
}

}  // namespace quarn::storage
