#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as a firmware
# developer would: the files and SONAME links are there, a C program builds
# with `pkg-config --cflags --libs quarn` and runs, a CMake project finds the
# package with find_package(quarn) and runs the README's example, and the
# installed quarn runs.
#   check_install.sh BUILD_DIR SOURCE_DIR [extra C flags]
set -euo pipefail
build=$1
here=$2/tests/install
cflags=${3:-}
cc=${CC:-cc}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

libdir=$(dirname "$(find "$prefix" -name 'libquarn.so.*.*.*' -print -quit)")
[ -d "$libdir" ] || fail "no libquarn.so.X.Y.Z installed"
[ -L "$libdir/libquarn.so" ] || fail "libquarn.so is not a link"
[ -f "$prefix/include/quarn.h" ] || fail "quarn.h not installed"
[ -x "$prefix/bin/quarn" ] || fail "quarn not installed"
soname=$(readelf -d "$libdir/libquarn.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ -n "$soname" ] && [ -L "$libdir/$soname" ] || fail "SONAME '$soname' has no link"
[ "$(readlink -f "$libdir/libquarn.so")" = "$(readlink -f "$libdir/$soname")" ] || fail "links disagree"

# quarn finds its library beside it, without LD_LIBRARY_PATH.
version=$("$prefix/bin/quarn" --version)
ids=$(awk -F': ' '/^house vendor id/ {v=$2} /^two-disk enclosure product id/ {p=$2} END {print v ":" p}' <<<"$version")

# On a multiarch system the library goes to lib/<triplet>, whatever the prefix.
triplet=$(cc -print-multiarch 2>/dev/null || true)
[ -z "$triplet" ] || [ "$libdir" = "$prefix/lib/$triplet" ] || fail "library in $libdir, not in lib/$triplet"

export PKG_CONFIG_PATH=$libdir/pkgconfig
pc=$libdir/pkgconfig/quarn.pc
header_version=$(awk '/^#define QUARN_VERSION_(MAJOR|MINOR|PATCH) / {v = v (v == "" ? "" : ".") $3} END {print v}' "$prefix/include/quarn.h")
[ "$(pkg-config --modversion quarn)" = "$header_version" ] || fail "pkg-config version differs from the header's ($header_version)"
# Plain paths: the install prefix, and the rest below it without detours.
grep -qx "prefix=$prefix" "$pc" || fail "quarn.pc does not name the prefix $prefix: $(grep '^prefix=' "$pc")"
! grep -q '\.\.' "$pc" || fail "quarn.pc has relative detours: $(grep '\.\.' "$pc")"
[ "$(pkg-config --variable=libdir quarn)" = "$libdir" ] || fail "quarn.pc's libdir is not $libdir"
[ "$(pkg-config --variable=includedir quarn)" = "$prefix/include" ] || fail "quarn.pc's includedir: $(pkg-config --variable=includedir quarn)"
# shellcheck disable=SC2046,SC2086
"$cc" $cflags -Wall -Werror -o "$prefix/caller" "$here/caller.c" $(pkg-config --cflags --libs quarn)
LD_LIBRARY_PATH=$libdir "$prefix/caller"

# The README's example, built with find_package, runs its full pass on the sample.
cmake -S "$here/consumer" -B "$prefix/consumer" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$cflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$cflags" -DQUARN_EXAMPLE_SOURCE="$2/examples/full_pass.c" >/dev/null
cmake --build "$prefix/consumer" >/dev/null
bash "$2/scripts/prepare-example.sh" --ids "$ids" "$2/examples/appliance" "$prefix/appliance"
out=$(QUARN_SYSROOT=$prefix/appliance PATH=$2/examples/tools:$PATH:/usr/sbin:/sbin "$prefix/consumer/full_pass")
echo "$out"
grep -q '^sdf  931.51 GB  VL0042A7  locked$' <<<"$out" || fail "the example program missed the locked drive"
grep -q '^  Photos-2 on /mnt/USB/USB1_b2 (ext4)$' <<<"$out" || fail "the example program missed a share"
[ -f "$prefix/appliance/var/www/xml/usb_info.xml" ] || fail "the example program wrote no report"


# The stand-ins ship in the package's data directory, where the installed
# quarn looks for them when it replays a capture.
for tool in kerrow sdparm blkid access_mtd; do
  [ -x "$prefix/share/quarn/tools/$tool" ] || fail "stand-in $tool not installed"
done
"$prefix/bin/quarn" snapshot --from "$prefix/appliance" --tools "$prefix/share/quarn/tools" "$prefix/capture" >/dev/null
replay=$("$prefix/bin/quarn" scan --root "$prefix/capture" --no-report -P -o NAME,LOCK,HINT 2>&1)
grep -qx 'NAME="sdf" LOCK="locked" HINT="blue sky"' <<<"$replay" || fail "the installed quarn's replay lost the locked drive: $replay"
! grep -q 'warning' <<<"$replay" || fail "the installed quarn's replay warns: $replay"
