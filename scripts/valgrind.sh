#!/usr/bin/env bash
# Runs the whole native suite under valgrind's memcheck: every test case in a
# process of its own, as ctest runs them, with valgrind in front of each test
# program. Any memory error or definite leak fails the case.
#   QUARN_VALGRIND_BUILD_DIR  build directory (default: build-valgrind)
#   QUARN_CTEST_ARGS          extra ctest arguments (e.g. "-LE slow")
#   QUARN_JOBS                parallel jobs (default: all processors)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${QUARN_VALGRIND_BUILD_DIR:-build-valgrind}
jobs=${QUARN_JOBS:-$(nproc)}
if ! command -v valgrind >/dev/null; then
  echo "valgrind: missing; run scripts/install-deps.sh" >&2
  exit 1
fi
# Tools the library starts are shell scripts of the fixtures: valgrind stays
# with the test program (--trace-children=no), which forks children of its own
# that it does follow.
memcheck="valgrind;--tool=memcheck;--error-exitcode=99;--leak-check=full;--errors-for-leak-kinds=definite"
memcheck+=";--trace-children=no;--quiet;--suppressions=$PWD/scripts/valgrind.supp"
# The emulator slot is how ctest puts a command in front of every test program
# (and its listing of cases); it also stretches the time limits.
# shellcheck disable=SC2086
cmake -S . -B "$dir" -DQUARN_BUILD_TESTS=ON "-DCMAKE_CROSSCOMPILING_EMULATOR=$memcheck" ${QUARN_CMAKE_ARGS:-} >/dev/null
cmake --build "$dir" -j "$jobs"
# The older kill test pauses a fixed 0-30 ms before each kill, less than one
# save takes under memcheck, so it would only prove the pauses short; the
# crash-safety tests scale their pauses to the save and run here.
# shellcheck disable=SC2086
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" \
  -E '^StoreTest\.StoreIsCompleteWheneverASaveIsKilled$' ${QUARN_CTEST_ARGS:-}
