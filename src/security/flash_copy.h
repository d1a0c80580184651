// The copy of the password store in the flash configuration area, made by
// the appliance's access_mtd, which runs the command line it is given.
#pragma once

#include <span>
#include <string_view>

namespace quarn::security {

inline constexpr std::string_view kFlashConfigDir = "/usr/local/config";

// The command line handed to access_mtd: "cp STORE DIR", both paths under the
// root. access_mtd runs it as a command line, so a path holding anything but
// plain path characters (a blank, a quote, a shell character) is refused
// rather than quoted: false then, and when it does not fit.
bool flash_copy_command(std::span<char> out);

// Runs access_mtd with that command line; its result is not needed.
void copy_store_to_flash();

}  // namespace quarn::security
