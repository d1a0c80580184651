// The commands of quarn. Each takes the arguments after its name and returns
// the exit status; failures are thrown as Failure or UsageError.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quarn::cli {

int run_scan(std::span<const std::string> args);
int run_mfg_scan(std::span<const std::string> args);
int run_unlock(std::span<const std::string> args);
int run_snapshot(std::span<const std::string> args);
int run_monitor(std::span<const std::string> args);

// Help texts; an empty command gives the overview.
std::string help_text(std::string_view command);
std::string version_text();
bool is_command(std::string_view name);

// Writes text to standard output; Failure when it cannot.
void print(const std::string& text);

}  // namespace quarn::cli
