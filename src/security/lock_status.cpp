#include "security/lock_status.h"

namespace quarn::security {

StatusCode classify_status(std::string_view line) {
  if (line.find("[0]") != std::string_view::npos) return StatusCode::open;
  for (const std::string_view code : {"[1]", "[-2]", "[-3]", "[-4]"}) {
    if (line.find(code) != std::string_view::npos) return StatusCode::locked;
  }
  return StatusCode::unknown;
}

}  // namespace quarn::security
