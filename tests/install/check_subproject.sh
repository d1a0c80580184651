#!/usr/bin/env bash
# The build ids and quarn as a subproject of a firmware tree.
#  - Every form of an id people write is read as the same number; anything
#    else stops the configuration with a message that names the variable.
#  - Inside another project the tests are off (configured without GoogleTest),
#    quarn::quarn links, and a build with other ids reports them from the
#    library: a C caller, the subproject's quarn, and the main build's quarn
#    once it loads that library.
#   check_subproject.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
here=$src/tests/install
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_subproject: $*" >&2; exit 1; }

probe() { cmake -DVALUE="$1" -P "$here/id_probe.cmake" 2>&1; }
while read -r value hex; do
  got=$(probe "$value") || fail "$value refused: $got"
  [ "$got" = "-- $hex" ] || fail "$value read as '$got', expected $hex"
done <<'ACCEPTED'
abcd abcd
ABCD abcd
0xabcd abcd
0XABCD abcd
fff0 fff0
1 0001
0x2a 002a
ACCEPTED
for value in 12345 0x12345 0x g123 -1 "ab cd" "" 1234h; do
  if got=$(probe "$value"); then fail "'$value' accepted as $got"; fi
  grep -q 'QUARN_HOUSE_VENDOR_ID is' <<<"$got" || fail "refusal of '$value' does not name the variable: $got"
done

# The whole project refuses at configure time, before any compiler runs.
if out=$(cmake -S "$here/subproject" -B "$work/refused" -DQUARN_SOURCE_DIR="$src" \
    -DQUARN_DUAL_DISK_PRODUCT_ID=12345 2>&1); then
  fail "a configuration with QUARN_DUAL_DISK_PRODUCT_ID=12345 succeeded"
fi
grep -q 'QUARN_DUAL_DISK_PRODUCT_ID is "12345"' <<<"$out" || fail "configure failed without naming the id: $out"

cmake -S "$here/subproject" -B "$work/sub" -DQUARN_SOURCE_DIR="$src" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DQUARN_HOUSE_VENDOR_ID=0xABCD -DQUARN_DUAL_DISK_PRODUCT_ID=0X12 >/dev/null
cmake --build "$work/sub" -j 2 --target caller quarn_cli >/dev/null
out=$("$work/sub/caller")
[ "$out" = "installed libquarn works; ids abcd:0012" ] || fail "the caller says: $out"
grep -qx 'house vendor id: abcd' <<<"$("$work/sub/quarn/tools/quarn" --version)" || fail "subproject quarn names other ids"

# The main build's quarn reports the library it loaded, not the one it was built with.
lib=$(dirname "$(readlink -f "$work/sub/quarn/libquarn.so.1")")
version=$(LD_LIBRARY_PATH=$lib "$build/tools/quarn" --version)
grep -qx 'house vendor id: abcd' <<<"$version" && grep -qx 'two-disk enclosure product id: 0012' <<<"$version" ||
  fail "quarn with the other library on the path says: $version"
