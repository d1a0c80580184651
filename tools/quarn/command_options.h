// What each command accepts, in one place: the parser, the help texts' check,
// the man page's and the shell completion's checks all read these tables.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "options.h"

namespace quarn::cli {

inline constexpr std::string_view kCommands[] = {"scan", "mfg-scan", "monitor", "unlock", "snapshot"};

// The options of a command (empty for an unknown name).
std::span<const OptionDef> options_of(std::string_view command);

}  // namespace quarn::cli
