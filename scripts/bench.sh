#!/usr/bin/env bash
# Builds and runs the benchmark: a full pass against its honest floor on
# generated appliance roots (1, 4 and 14 disks with 1, 4 and 16 shared
# partitions each, and 14 x 127), with the stand-in tools and, as root, with
# the machine's real blkid on real images; the old design's blkid starts (two
# per partition, with and without blkid's cache) as a comparison; then the
# library's own instructions per pass at 14 x 16 and 14 x 127 under callgrind.
# Prints figures only; exits non-zero when a pass does not start exactly the
# tools its root demands.
#   QUARN_BENCH_DIR              build directory (default: build-bench)
#   QUARN_JOBS                   parallel build jobs (default: all processors)
#   QUARN_BENCH_STAND_INS_ONLY   1: the stand-ins only, no real blkid, no
#                                callgrind (what CI runs)
# Further arguments go to the benchmark, e.g. --benchmark_filter=PassVsFloor
# or --benchmark_min_time=0.1.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${QUARN_BENCH_DIR:-build-bench}
cmake -S . -B "$dir" -DQUARN_BUILD_TESTS=ON -DQUARN_BUILD_BENCH=ON >/dev/null
# quarn_pass_bench too (scripts/bench-arm.sh runs it), so that CI's run of
# this script keeps it building.
cmake --build "$dir" -j "${QUARN_JOBS:-$(nproc)}" --target quarn_bench quarn_pass_bench
# Roots in memory where the machine has a memory file system: flushing the
# report to a real disk costs milliseconds that pass and floor pay alike, and
# would drown what the library itself adds.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
bench=$dir/bench/quarn_bench
if [ "${QUARN_BENCH_STAND_INS_ONLY:-0}" = 1 ]; then
  exec "$bench" --benchmark_min_time=3 "$@"
fi

# The real blkid runs as root, as on the appliance, so that its cache is
# used; the benchmark points BLKID_FILE into each root, never at the
# machine's own cache.
real=$(command -v blkid || true)
if [ "$(id -u)" = 0 ] && [ -n "$real" ] && command -v mkfs.vfat >/dev/null; then
  export QUARN_BENCH_REAL_BLKID=$real
else
  echo "bench: not root, or no blkid or mkfs.vfat: the real blkid's column is not measured" >&2
fi
QUARN_BENCH_OLD=1 "$bench" --benchmark_min_time=3 "$@"

if ! command -v valgrind >/dev/null; then
  echo "bench: no valgrind: instructions per pass not counted" >&2
  exit 0
fi
unset QUARN_BENCH_REAL_BLKID
passes=3
echo
echo "Library instructions per pass (callgrind, inside full_pass, tools not counted)"
declare -A per_pass
for size in 14,16 14,127; do
  out=$(mktemp)
  QUARN_BENCH_PASSES=$size,$passes valgrind --tool=callgrind --callgrind-out-file="$out" \
    --toggle-collect='quarn::bench::full_pass()' "$bench" >/dev/null 2>&1
  total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$out")
  rm -f "$out"
  per_pass[$size]=$((total / passes))
  printf '%8s  %12d\n' "${size/,/ x }" "${per_pass[$size]}"
done
awk -v a="${per_pass[14,16]}" -v b="${per_pass[14,127]}" 'BEGIN {
  printf "14 x 127 against 14 x 16: %.2f x; linear would be %.2f x, the bound %.2f x\n", b / a, 127 / 16, 1.2 * 127 / 16 }'
