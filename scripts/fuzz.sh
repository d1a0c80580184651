#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [seconds-per-target] [target ...]   (default: 30 s, every target)
#   QUARN_FUZZ_BUILD_DIR  build directory (default: build-fuzz)
#   QUARN_FUZZ_JOBS       targets run side by side (default: 4)
# Inputs found along the way go to <build>/corpus/<target>; the committed
# seeds in fuzz/corpus/<target> are only read. A crash leaves its input in
# <build>/artifacts/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
dir=${QUARN_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${QUARN_FUZZ_JOBS:-4}

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ missing; run scripts/install-deps.sh" >&2
  exit 1
fi
cmake -S . -B "$dir" -DQUARN_BUILD_FUZZ=ON -DQUARN_BUILD_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target fuzz_all -j "$(nproc)"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(ls fuzz/corpus)
fi
mkdir -p "$dir/artifacts" "$dir/logs"

run_one() {
  local name=$1 seconds=$2 dir=$3
  # Whole records for the report's writer; text lines for the rest.
  local max_len=4096
  [ "$name" = xml_report ] && max_len=8192
  mkdir -p "$dir/corpus/$name"
  if "$dir/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$dir/artifacts/$name-" \
      "$dir/corpus/$name" "fuzz/corpus/$name" >"$dir/logs/$name.log" 2>&1; then
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/logs/$name.log")
    printf '%-16s ok   %10s runs in %ss\n' "$name" "$runs" "$seconds"
  else
    printf '%-16s FAILED (see %s)\n' "$name" "$dir/logs/$name.log"
    tail -n 40 "$dir/logs/$name.log" >&2
    return 1
  fi
}
export -f run_one

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$dir"
