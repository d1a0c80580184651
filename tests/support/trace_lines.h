// The debug trace as a list of messages, without the "[file:line:dev] "
// prefixes, whose file names and line numbers are whatever the build gives.
#pragma once

#include <string>
#include <vector>

namespace quarn::test {

std::vector<std::string> trace_messages(const std::string& err);

}  // namespace quarn::test
