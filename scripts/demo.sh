#!/usr/bin/env bash
# The main job on the sample appliance: installs the few Debian packages it
# needs when missing (as root; otherwise it names the command that does),
# builds the library and quarn, makes a runnable copy of examples/appliance in
# the build directory, and runs the full pass on it. The report lands under
# the copy, never in the repository.
#   QUARN_BUILD_DIR   build directory (default: build)
#   QUARN_CMAKE_ARGS  extra CMake arguments
#   further arguments go to `quarn scan` (for example --format json)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh demo
dir=${QUARN_BUILD_DIR:-build}
args=()
# A first configuration here needs no test framework; scripts/test.sh turns
# the tests on in the same directory later.
[ -f "$dir/CMakeCache.txt" ] || args+=(-DQUARN_BUILD_TESTS=OFF)
# shellcheck disable=SC2086
cmake -S . -B "$dir" "${args[@]}" ${QUARN_CMAKE_ARGS:-} >/dev/null
cmake --build "$dir" -j "$(nproc)" --target quarn_cli >/dev/null

quarn=$dir/tools/quarn
ids=$("$quarn" --version | awk -F': ' '/^house vendor id/ {v=$2} /^two-disk enclosure product id/ {p=$2} END {print v ":" p}')
root=$dir/examples/appliance
bash scripts/prepare-example.sh --ids "$ids" examples/appliance "$root"

echo "== quarn scan --root $root --tools examples/tools $*"
"$quarn" scan --root "$root" --tools examples/tools "$@"
