// quarn's entry: picks the command and turns failures into "quarn: ..." on
// standard error and the exit status.
#pragma once

#include <string>
#include <vector>

namespace quarn::cli {

int run(const std::vector<std::string>& args);

}  // namespace quarn::cli
