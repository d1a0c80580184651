#!/usr/bin/env bash
# Cross-builds everything for the appliance (32-bit ARM, hard float) and runs
# the whole suite under user-mode emulation through ctest.
#   QUARN_ARM_BUILD_DIR  build directory (default: build-arm)
#   QUARN_CMAKE_ARGS     extra CMake arguments
#   QUARN_CTEST_ARGS     extra ctest arguments (e.g. "-LE slow")
#   QUARN_JOBS           parallel jobs (default: all processors)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${QUARN_ARM_BUILD_DIR:-build-arm}
jobs=${QUARN_JOBS:-$(nproc)}
triple=arm-linux-gnueabihf

missing=()
command -v "$triple-g++" >/dev/null || missing+=("g++-$triple")
command -v qemu-arm >/dev/null || command -v qemu-arm-static >/dev/null || missing+=(qemu-user)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
if [ ${#missing[@]} -gt 0 ]; then
  echo "cross-test: missing ${missing[*]}; run scripts/install-deps.sh" >&2
  exit 1
fi

# shellcheck disable=SC2086
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/$triple.cmake" -DQUARN_BUILD_TESTS=ON \
  ${QUARN_CMAKE_ARGS:-} >/dev/null
cmake --build "$dir" -j "$jobs"
# shellcheck disable=SC2086
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" ${QUARN_CTEST_ARGS:-}

# What ships: the stripped library and what it needs at run time.
lib=$(readlink -f "$dir/libquarn.so")
"$triple-strip" --strip-all -o "$dir/libquarn.stripped.so" "$lib"
needs() { "$triple-readelf" -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | paste -sd ' '; }
echo "libquarn.so for $triple: $(stat -c %s "$dir/libquarn.stripped.so") bytes stripped; needs $(needs "$lib")"
"$triple-size" "$dir/libquarn.stripped.so"
if [ -x "$dir/tools/quarn" ]; then
  echo "quarn for $triple needs $(needs "$dir/tools/quarn")"
fi
