#include "command_options.h"

namespace quarn::cli {
namespace {

constexpr OptionDef kScan[] = {
    kRootOption, kToolsOption, kDebugOption, {"no-report", false},
    {"format", true, 'f'}, {"json", false, 'J'}, {"pairs", false, 'P'}, {"output", true, 'o'},
    {"list-columns", false}, {"noheadings", false, 'n'}, {"bytes", false, 'b'}, {"tree", false, 'T'},
};

constexpr OptionDef kMfgScan[] = {
    kRootOption, kToolsOption, kDebugOption, {"no-report", false},
    {"format", true, 'f'}, {"json", false, 'J'}, {"pairs", false, 'P'}, {"output", true, 'o'},
    {"list-columns", false}, {"noheadings", false, 'n'}, {"bytes", false, 'b'}, {"tree", false, 'T'},
};

constexpr OptionDef kMonitor[] = {
    kRootOption, kToolsOption, kDebugOption,
    {"json", false, 'J'}, {"settle", true, 's'}, {"report", false},
};

constexpr OptionDef kUnlock[] = {
    kRootOption, kToolsOption, kDebugOption,
    {"dev", true, 'd'}, {"serial", true, 's'}, {"remember", false, 'm'}, {"auto-mount", true, 'a'},
};

// --from was snapshot's name for the root before every command took --root.
constexpr OptionDef kSnapshot[] = {kRootOption, {"from", true, 0, "root"}, kToolsOption};

}  // namespace

std::span<const OptionDef> options_of(std::string_view command) {
  if (command == "scan") return kScan;
  if (command == "mfg-scan") return kMfgScan;
  if (command == "monitor") return kMonitor;
  if (command == "unlock") return kUnlock;
  if (command == "snapshot") return kSnapshot;
  return {};
}

}  // namespace quarn::cli
