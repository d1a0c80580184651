#include "text/field.h"
#include "power/sct_line.h"

#include <cctype>

namespace quarn::power {
namespace {

constexpr std::string_view kField = "SCT";
constexpr std::string_view kMissing = "SCT not found in Power condition mode page";

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view first_word(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  std::size_t j = i;
  while (j < line.size() && !is_blank(line[j])) ++j;
  return quarn::text::slice(line, i, j - i);
}

}  // namespace

bool reports_sct(std::string_view line) {
  if (line.find(kField) == std::string_view::npos || line.find(kMissing) != std::string_view::npos)
    return false;
  return first_word(line) == kField;
}

}  // namespace quarn::power
