// The debug trace as a list of messages, without the "[file:line:dev] "
// prefixes, whose file names and line numbers are whatever the build gives.
//
// Tests compare the messages byte for byte, historical spellings included
// ("Don't addd,becasue repeat,sdc"): the appliance's support scripts and the
// people reading a trace have searched for these texts as they stand for
// years, so the library keeps them on purpose and a test that sees one
// "corrected" must fail.
#pragma once

#include <string>
#include <vector>

namespace quarn::test {

std::vector<std::string> trace_messages(const std::string& err);

}  // namespace quarn::test
