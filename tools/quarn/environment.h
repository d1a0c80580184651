// What the options --root, --tools and --debug change for the library: they
// are set here, before any library call, the way a firmware caller would set
// its own environment.
#pragma once

#include <optional>
#include <string>

namespace quarn::cli {

// The root the library works under: --root DIR made absolute and exported as
// QUARN_SYSROOT, or the caller's QUARN_SYSROOT (made absolute the same way),
// or "" for the live system.
std::string apply_root(const std::optional<std::string>& dir);

// Puts DIR first on PATH (stand-in tools for a replayed appliance), and adds
// /usr/sbin and /sbin at the end when missing: blkid lives there, and a
// workstation user's PATH often lacks them.
void apply_tools(const std::optional<std::string>& dir);

// Switches the library's trace on.
void apply_debug(bool on);

// The XML report's path as seen from here (under the root).
std::string report_path(const std::string& root);

// An existing directory, made absolute with links resolved; Failure otherwise.
std::string existing_directory(const std::string& dir, const std::string& what);

}  // namespace quarn::cli
