#include "support/trace_lines.h"

#include <regex>
#include <sstream>

namespace quarn::test {

std::vector<std::string> trace_messages(const std::string& err) {
  static const std::regex prefix(R"(^\[[^:\]]*:[0-9]+:[^\]]*\] )");
  std::vector<std::string> messages;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) messages.push_back(std::regex_replace(line, prefix, ""));
  return messages;
}

}  // namespace quarn::test
