#include "storage/blkid_line.h"

#include "text/field.h"

namespace quarn::storage {
namespace {

constexpr std::string_view kUnusableInLabel = "/\\:*?\"<>|";
constexpr std::string_view kDeviceEnd = ": ";
constexpr std::string_view kLabelKey = "LABEL";
constexpr std::string_view kTypeKey = "TYPE";

bool is_key_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// One `KEY="value"` at the start of rest, taken off it; false when rest does
// not start with a whole pair. blkid escapes only the quote and the
// backslash, so a backslash before anything else is no blkid text.
bool take_pair(std::string_view& rest, std::string_view& key, std::string_view& value) {
  std::size_t i = 0;
  while (i < rest.size() && is_key_char(rest[i])) ++i;
  if (i == 0 || i + 1 >= rest.size() || rest[i] != '=' || rest[i + 1] != '"') return false;
  key = text::slice(rest, 0, i);
  const std::size_t start = i + 2;
  for (std::size_t j = start; j < rest.size(); ++j) {
    if (rest[j] == '"') {
      value = text::slice(rest, start, j - start);
      rest.remove_prefix(j + 1);
      return true;
    }
    if (rest[j] == '\\') {
      if (j + 1 == rest.size() || (rest[j + 1] != '"' && rest[j + 1] != '\\')) return false;
      ++j;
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
  if (!type || type->find('\\') != std::string_view::npos) return kUnknownType;
  return *type;
}

}  // namespace quarn::storage
