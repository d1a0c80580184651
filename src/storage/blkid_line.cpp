#include "text/field.h"
#include "storage/blkid_line.h"

namespace quarn::storage {
namespace {

constexpr std::string_view kUnusableInLabel = "/\\:*?\"<>|";
constexpr std::string_view kTypeKey = " TYPE=";
// The value starts past the key and the opening quote.
constexpr std::size_t kTypeValueOffset = kTypeKey.size() + 1;

}  // namespace

std::string_view label_text(std::string_view line) {
  const std::size_t open = line.find('"');
  const std::size_t close = line.rfind('"');
  if (open == std::string_view::npos || close == open) return kNoLabel;
  const std::string_view label = quarn::text::slice(line, open + 1, close - open - 1);
  if (label.find_first_of(kUnusableInLabel) != std::string_view::npos) return kNoLabel;
  return label;
}

std::string_view fs_type_text(std::string_view line) {
  const std::size_t key = line.find(kTypeKey);
  if (key == std::string_view::npos) return kUnknownType;
  const std::size_t start = key + kTypeValueOffset;
  if (start > line.size()) return kUnknownType;
  const std::size_t end = line.find('"', start);
  if (end == std::string_view::npos) return kUnknownType;
  return quarn::text::slice(line, start, end - start);
}

}  // namespace quarn::storage
