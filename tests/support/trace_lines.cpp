#include "support/trace_lines.h"

#include <cctype>
#include <sstream>

namespace quarn::test {
namespace {

// Length of a leading "[file:line:dev] ", or 0 when the line has none.
std::size_t prefix_length(const std::string& line) {
  if (line.empty() || line[0] != '[') return 0;
  const auto first = line.find(':');
  if (first == std::string::npos) return 0;
  std::size_t i = first + 1;
  const std::size_t digits = i;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
  if (i == digits || i >= line.size() || line[i] != ':') return 0;
  const auto close = line.find("] ", i);
  return close == std::string::npos ? 0 : close + 2;
}

}  // namespace

std::vector<std::string> trace_messages(const std::string& err) {
  std::vector<std::string> messages;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) messages.push_back(line.substr(prefix_length(line)));
  return messages;
}

}  // namespace quarn::test
