#!/usr/bin/env bash
# Builds the library and every test, then runs them all.
#   QUARN_BUILD_DIR   build directory (default: build)
#   QUARN_CMAKE_ARGS  extra CMake arguments
#   QUARN_CTEST_ARGS  extra ctest arguments (e.g. "-LE slow" to skip the waits)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${QUARN_BUILD_DIR:-build}
jobs=$(nproc)
# shellcheck disable=SC2086
cmake -S . -B "$dir" -DQUARN_BUILD_TESTS=ON ${QUARN_CMAKE_ARGS:-} >/dev/null
cmake --build "$dir" -j "$jobs"
# shellcheck disable=SC2086
ctest --test-dir "$dir" --output-on-failure -j "$jobs" ${QUARN_CTEST_ARGS:-}
