// Command-line options of one command: "--name value", "--name=value" and
// flags; "--" ends the options.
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
};

class Options {
 public:
  // Throws UsageError (naming `command`) for an unknown or repeated option, a
  // missing value, or a value given to a flag.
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
  std::string command_;
  std::map<std::string, std::string, std::less<>> values_;
  std::set<std::string, std::less<>> flags_;
  std::vector<std::string> positionals_;
};

}  // namespace quarn::cli
