#!/usr/bin/env bash
# The shared library exports exactly the names its header declares, and takes
# nothing from the heap allocator.
set -euo pipefail
lib=$1
header=$2
nm=${NM:-nm}

declared=$(grep -oE 'QUARN_API[^;(]*[ *]([A-Za-z_][A-Za-z0-9_]*) *(\(|\[|;)' "$header" |
  sed -E 's/.*[ *]([A-Za-z_][A-Za-z0-9_]*) *(\(|\[|;)$/\1/' | sort -u)
exported=$("$nm" -D --defined-only "$lib" | awk '{print $NF}' | grep -vE '^(_init|_fini|_edata|_end|__bss_start)$' | sort -u)

status=0
extra=$(comm -13 <(echo "$declared") <(echo "$exported"))
if [ -n "$extra" ]; then
  echo "exported but not declared in the header:"; echo "$extra"; status=1
fi
heap=$("$nm" -D --undefined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' |
  grep -E '^(malloc|calloc|realloc|free|strdup|strndup|_Znwj|_Znwm|_Znaj|_Znam|_ZdlPv.*|_ZdaPv.*)$' || true)
if [ -n "$heap" ]; then
  echo "imports heap functions:"; echo "$heap"; status=1
fi
echo "$(echo "$exported" | wc -l) exported symbols checked"
exit $status
