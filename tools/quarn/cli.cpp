#include "cli.h"

#include <cstdio>
#include <span>

#include "commands.h"
#include "errors.h"

namespace quarn::cli {

void print(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    throw Failure("cannot write to standard output");
}

namespace {

int dispatch(const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError("missing command");
  const std::string& first = args[0];
  const std::span<const std::string> rest(args.begin() + 1, args.end());
  if (first == "--help" || first == "-h") {
    print(help_text(""));
    return 0;
  }
  if (first == "help") {
    if (rest.size() > 1 || (rest.size() == 1 && !is_command(rest[0])))
      throw UsageError(rest.size() == 1 ? "unknown command " + rest[0] : "help takes one command");
    print(help_text(rest.empty() ? "" : rest[0]));
    return 0;
  }
  if (first == "--version" || first == "-V") {
    print(version_text());
    return 0;
  }
  if (first == "scan") return run_scan(rest);
  if (first == "mfg-scan") return run_mfg_scan(rest);
  if (first == "unlock") return run_unlock(rest);
  if (first == "snapshot") return run_snapshot(rest);
  if (first == "monitor") return run_monitor(rest);
  if (!first.empty() && first[0] == '-') throw UsageError("unknown option " + first);
  throw UsageError("unknown command " + first);
}

}  // namespace

int run(const std::vector<std::string>& args) {
  try {
    return dispatch(args);
  } catch (const UsageError& e) {
    const std::string see = e.command().empty() ? "quarn --help" : "quarn " + e.command() + " --help";
    std::fprintf(stderr, "quarn: %s (see %s)\n", e.what(), see.c_str());
    return kExitUsage;
  } catch (const Failure& e) {
    std::fprintf(stderr, "quarn: %s\n", e.what());
    return kExitFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quarn: %s\n", e.what());
    return kExitFailure;
  }
}

}  // namespace quarn::cli
