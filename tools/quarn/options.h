// Command-line options of one command: "--name value", "--name=value",
// "-x value", "-xVALUE", bundled short flags ("-nb") and flags; "--" ends the
// options. A value that looks like an option ("--root --format json") is
// refused rather than taken: "--root=-odd" passes such a value on purpose.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::cli {

struct OptionDef {
  std::string_view name;  // without the leading "--"
  bool takes_value;
  char short_name = 0;          // 0: no short form
  std::string_view same_as{};   // a synonym of that option's name
};

// Options every command that touches an appliance tree takes the same way.
inline constexpr OptionDef kRootOption{"root", true, 'r'};
inline constexpr OptionDef kToolsOption{"tools", true, 't'};
inline constexpr OptionDef kDebugOption{"debug", false};

class Options {
 public:
  // Throws UsageError (naming `command`) for an unknown or repeated option, a
  // missing value, or a value given to a flag. "-h" and "--help" are known
  // to every command.
  Options(std::string_view command, std::span<const std::string> args,
          std::span<const OptionDef> defs);

  std::optional<std::string> value(std::string_view name) const;
  bool flag(std::string_view name) const;
  const std::vector<std::string>& positionals() const { return positionals_; }

  // The value, or a UsageError saying that the option is required.
  std::string required(std::string_view name) const;
  // Throws unless there are exactly `count` positionals.
  void expect_positionals(std::size_t count, std::string_view what) const;

 private:
  void take(const OptionDef& def, const std::string& spelled, std::optional<std::string> value,
            std::span<const std::string> args, std::size_t& i);

  std::string command_;
  std::map<std::string, std::string, std::less<>> values_;
  std::set<std::string, std::less<>> flags_;
  std::vector<std::string> positionals_;
};

// Every option of every command, as "--name" and "-x" spellings: the man
// page and the shell completion are checked against it.
std::vector<std::string> option_spellings(std::span<const OptionDef> defs);

}  // namespace quarn::cli
