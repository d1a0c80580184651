#include "options.h"

#include <algorithm>

#include "errors.h"

namespace quarn::cli {
namespace {

const OptionDef* find_option(std::span<const OptionDef> defs, std::string_view name) {
  const auto it = std::find_if(defs.begin(), defs.end(),
                               [&](const OptionDef& s) { return s.name == name; });
  return it == defs.end() ? nullptr : &*it;
}

}  // namespace

Options::Options(std::string_view command, std::span<const std::string> args,
                 std::span<const OptionDef> defs)
    : command_(command) {
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      positionals_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (arg == "-h") {
      flags_.insert("help");
      continue;
    }
    if (arg.rfind("--", 0) != 0) throw UsageError("unknown option " + arg, command_);
    std::string name = arg.substr(2);
    std::optional<std::string> inline_value;
    if (const auto eq = name.find('='); eq != std::string::npos) {
      inline_value = name.substr(eq + 1);
      name.resize(eq);
    }
    const OptionDef* def = find_option(defs, name);
    if (def == nullptr && name != "help") throw UsageError("unknown option --" + name, command_);
    if (def == nullptr || !def->takes_value) {
      if (inline_value) throw UsageError("option --" + name + " takes no value", command_);
      if (!flags_.insert(name).second) throw UsageError("option --" + name + " given twice", command_);
      continue;
    }
    if (!inline_value) {
      if (i + 1 >= args.size()) throw UsageError("option --" + name + " needs a value", command_);
      inline_value = args[++i];
    }
    if (!values_.emplace(name, *inline_value).second)
      throw UsageError("option --" + name + " given twice", command_);
  }
}

std::optional<std::string> Options::value(std::string_view name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool Options::flag(std::string_view name) const { return flags_.contains(name); }

std::string Options::required(std::string_view name) const {
  if (auto v = value(name)) return *v;
  throw UsageError("option --" + std::string(name) + " is required", command_);
}

void Options::expect_positionals(std::size_t count, std::string_view what) const {
  if (positionals_.size() > count)
    throw UsageError("unexpected argument " + positionals_[count], command_);
  if (positionals_.size() < count) throw UsageError("missing " + std::string(what), command_);
}

}  // namespace quarn::cli
