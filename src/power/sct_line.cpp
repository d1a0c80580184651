#include "power/sct_line.h"

#include <sys/wait.h>

#include "text/scan_format.h"

namespace quarn::power {

bool reports_field(std::string_view line, const TimerField& field) {
  const std::string_view name = field.name;
  if (line.find(name) == std::string_view::npos || line.find(field.missing) != std::string_view::npos) return false;
  return text::take_word(line) == name;
}

bool field_unknown(int wait_status, bool printed_text) {
  return !printed_text && WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 1;
}

}  // namespace quarn::power
