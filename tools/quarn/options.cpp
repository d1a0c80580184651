/*
 * Parses one command's arguments against its table of OptionDef entries. The constructor makes a
 * single walk, keeps positionals in order and hands each option to take, which checks it and
 * stores it as a flag or a value. The accessors then only read what was stored. Misuse is thrown
 * as a UsageError that carries the command's name.
 */
#include "options.h"

#include <algorithm>

#include "errors.h"

namespace quarn::cli {
namespace {

constexpr OptionDef kHelpOption{"help", false, 'h'};

// Help is matched before the table, so a command need not list it and cannot redefine it.
const OptionDef* find_long(std::span<const OptionDef> defs, std::string_view name) {
  if (name == kHelpOption.name) return &kHelpOption;
  const auto it = std::find_if(defs.begin(), defs.end(), [&](const OptionDef& d) { return d.name == name; });
  return it == defs.end() ? nullptr : &*it;
}

const OptionDef* find_short(std::span<const OptionDef> defs, char name) {
  if (name == kHelpOption.short_name) return &kHelpOption;
  const auto it = std::find_if(defs.begin(), defs.end(), [&](const OptionDef& d) { return d.short_name == name; });
  return it == defs.end() ? nullptr : &*it;
}

// A lone "-" is not an option, so it can be a positional or a value. "--" does count as one, so it
// is refused as the separate value of an option.
bool looks_like_option(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

}  // namespace

// `i` is the constructor's own loop index: taking the next argument as the value moves it on, so
// that argument is not parsed again.
void Options::take(const OptionDef& def, const std::string& spelled, std::optional<std::string> value,
                   std::span<const std::string> args, std::size_t& i) {
  // A synonym is stored under the name it stands for, so giving both spellings counts as giving
  // the option twice, and lookups must use that main name.
  const std::string name(def.same_as.empty() ? def.name : def.same_as);
  if (!def.takes_value) {
    if (value) throw UsageError("option " + spelled + " takes no value", command_);
    if (!flags_.insert(name).second) throw UsageError("option " + spelled + " given twice", command_);
    return;
  }
  // An inline value may be empty: "--root=" arrives here with a value present and does not consume
  // the next argument.
  if (!value) {
    if (i + 1 >= args.size()) throw UsageError("option " + spelled + " needs a value", command_);
    if (looks_like_option(args[i + 1]))
      throw UsageError("option " + spelled + " needs a value, not the option " + args[i + 1] + " (write " +
                           spelled + "=VALUE for a value that starts with '-')",
                       command_);
    value = args[++i];
  }
  if (!values_.emplace(name, *value).second) throw UsageError("option " + spelled + " given twice", command_);
}

Options::Options(std::string_view command, std::span<const std::string> args,
                 std::span<const OptionDef> defs)
    : command_(command) {
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After the first "--" everything is positional, a second "--" or "-x" included.
    if (options_done || !looks_like_option(arg)) {
      positionals_.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg.rfind("--", 0) == 0) {
      std::string name = arg.substr(2);
      std::optional<std::string> inline_value;
      // Only the first '=' splits, so "--root=a=b" gives the name "root" and the value "a=b".
      if (const auto eq = name.find('='); eq != std::string::npos) {
        inline_value = name.substr(eq + 1);
        name.resize(eq);
      }
      const OptionDef* def = find_long(defs, name);
      if (def == nullptr) throw UsageError("unknown option --" + name, command_);
      take(*def, "--" + name, std::move(inline_value), args, i);
    } else {
      // A bundle of short options; one that takes a value takes the rest of
      // the bundle, or the next argument.
      for (std::size_t k = 1; k < arg.size(); ++k) {
        const OptionDef* def = find_short(defs, arg[k]);
        if (def == nullptr) throw UsageError("unknown option -" + std::string(1, arg[k]), command_);
        std::optional<std::string> rest;
        // With -r taking a value, "-rDIR" passes "DIR" on; a bare "-r" leaves `rest` unset, and
        // take reads the next argument instead.
        if (def->takes_value && k + 1 < arg.size()) rest = arg.substr(k + 1);
        take(*def, "-" + std::string(1, arg[k]), std::move(rest), args, i);
        // The remaining letters were the value and must not be read as options.
        if (def->takes_value) break;
      }
    }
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
  // With one positional expected and two given, positionals_[1] is the first surplus one, and the
  // message names it.
  if (positionals_.size() > count)
    throw UsageError("unexpected argument " + positionals_[count], command_);
  if (positionals_.size() < count) throw UsageError("missing " + std::string(what), command_);
}

std::vector<std::string> option_spellings(std::span<const OptionDef> defs) {
  std::vector<std::string> out{"--help", "-h"};
  for (const OptionDef& d : defs) {
    out.push_back("--" + std::string(d.name));
    if (d.short_name != 0) out.push_back(std::string("-") + d.short_name);
  }
  return out;
}

}  // namespace quarn::cli
