// JSON for scripts. Field texts come from devices and kernel files and may
// hold any byte: valid UTF-8 passes through, quotes, backslashes and control
// characters are escaped, and a byte that is not part of valid UTF-8 is
// written as the Latin-1 character of that value, so the output always parses.
#pragma once

#include <string>
#include <string_view>

namespace quarn::cli {

// `text` as a JSON string literal, quotes included.
std::string json_string(std::string_view text);

}  // namespace quarn::cli
