#include "power/sct_line.h"

#include "text/scan_format.h"

namespace quarn::power {
namespace {

constexpr std::string_view kField = "SCT";
constexpr std::string_view kMissing = "SCT not found in Power condition mode page";

}  // namespace

bool reports_sct(std::string_view line) {
  if (line.find(kField) == std::string_view::npos || line.find(kMissing) != std::string_view::npos)
    return false;
  return text::take_word(line) == kField;
}

}  // namespace quarn::power
