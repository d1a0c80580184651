#!/usr/bin/env bash
# What the ARM quarn needs on the appliance, as its loader will see it: the C
# library and libquarn.so.1, no C++ runtime or libgcc_s (the firmware need not
# have this compiler's), and no search path of the build host.
#   check_arm_runtime.sh QUARN READELF
set -euo pipefail
quarn=$1
readelf=$2
fail() { echo "check_arm_runtime: $*" >&2; exit 1; }
dynamic=$("$readelf" -d "$quarn")
echo "$dynamic" | grep -E 'NEEDED|RPATH|RUNPATH'
while read -r needed; do
  case $needed in
    libquarn.so.1|libc.so.6|libm.so.6|ld-linux-armhf.so.3) ;;
    *) fail "quarn needs $needed" ;;
  esac
done < <(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic")
grep -q '(NEEDED).*\[libquarn.so.1\]' <<<"$dynamic" || fail "quarn does not link libquarn.so.1"
paths=$(sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p' <<<"$dynamic")
IFS=: read -r -a entries <<<"$paths"
for entry in "${entries[@]}"; do
  # An empty entry is the current directory: whatever lies there would load.
  case $entry in
    '$ORIGIN'|'$ORIGIN/'*) ;;
    *) fail "quarn searches '$entry' for libraries" ;;
  esac
done
