// The library's full pass, in the order it documents for its callers.
#pragma once

#include <optional>
#include <string>

#include "output.h"

namespace quarn::cli {

// Discovery, partitions, lock states and the sleep probe, then (with `save`)
// the XML report. Returns what the save returned (0 without one). Console
// lines of the library go to standard error meanwhile.
int full_pass(bool save);

// What a save's status means for the report at `path`: success either wrote
// it or, with nothing to publish, left none.
ReportOutcome report_outcome(int saved, const std::string& path);

}  // namespace quarn::cli
