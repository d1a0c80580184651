// The full pass as callers make it, and the check that a benchmark root
// really gets one.
#pragma once

#include <string>

#include "bench_appliance.h"

namespace quarn::bench {

// Discovery, partitions, lock states, sleep probe and the report, in order.
void full_pass();

// Runs one pass on a zeroed table with the stand-ins logging their starts and
// compares what happened with what the layout says must: the exact tool
// starts, no other process, and the records and report they lead to. Empty
// when all holds, else what did not.
std::string check_pass(const BenchAppliance& appliance);

// Names of benchmark families whose check failed, for the exit status.
void note_failure(const std::string& what);
int failures();

}  // namespace quarn::bench
