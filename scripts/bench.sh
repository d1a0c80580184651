#!/usr/bin/env bash
# Builds and runs the benchmark: a full pass against its floor on generated
# appliance roots of 1, 4 and 14 disks with 1, 4 and 16 shared partitions
# each, and the pure parsers. Prints figures only; exits non-zero when a pass
# does not start exactly the tools its root demands.
#   QUARN_BENCH_DIR  build directory (default: build-bench)
#   QUARN_JOBS       parallel build jobs (default: all processors)
# Further arguments go to the benchmark, e.g. --benchmark_filter=PassVsFloor
# or --benchmark_min_time=0.1.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${QUARN_BENCH_DIR:-build-bench}
cmake -S . -B "$dir" -DQUARN_BUILD_TESTS=ON -DQUARN_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" -j "${QUARN_JOBS:-$(nproc)}" --target quarn_bench
# Roots in memory where the machine has a memory file system: flushing the
# report to a real disk costs milliseconds that pass and floor pay alike, and
# would drown what the library itself adds.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
exec "$dir/bench/quarn_bench" --benchmark_min_time=3 "$@"
