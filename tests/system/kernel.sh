#!/usr/bin/env bash
# Builds the guest kernel once and caches it: Debian's 6.1 source and amd64
# config, changed as kernel-config.sh says.
#   kernel.sh CACHE_DIR   prints the path of the bzImage on its last line
set -euo pipefail
cache=${1:?cache dir}
here=$(cd "$(dirname "$0")" && pwd)
dl=$cache/dl
mkdir -p "$dl"
# One build at a time per cache, whoever started it.
exec 9>"$cache/kernel.lock"
flock 9

# shellcheck source=fetch.sh
source "$here/fetch.sh"

src_deb=$(fetch linux-source-6.1) || { echo "kernel: cannot download linux-source-6.1" >&2; exit 1; }
cfg_deb=$(fetch linux-config-6.1) || { echo "kernel: cannot download linux-config-6.1" >&2; exit 1; }
version=$(basename "$src_deb" | sed 's/^linux-source-6.1_\(.*\)_all.deb$/\1/')
key=$(cat "$here/kernel-config.sh" <(echo "$version") | sha256sum | cut -c1-12)
out=$cache/kernel-$version-$key
if [ -s "$out/bzImage" ]; then
  echo "$out/bzImage"
  exit 0
fi

work=$cache/kbuild
rm -rf "$work"
mkdir -p "$work"
echo "kernel: unpacking $version" >&2
dpkg-deb --fsys-tarfile "$src_deb" | tar -x -C "$work" ./usr/src/linux-source-6.1.tar.xz
dpkg-deb --fsys-tarfile "$cfg_deb" | tar -x -C "$work" ./usr/src/linux-config-6.1/config.amd64_none_amd64.xz
tar -xJf "$work/usr/src/linux-source-6.1.tar.xz" -C "$work"
ksrc=$work/linux-source-6.1
xz -dc "$work/usr/src/linux-config-6.1/config.amd64_none_amd64.xz" >"$ksrc/.config"
rm -rf "$work/usr"

cd "$ksrc"
# shellcheck source=kernel-config.sh
source "$here/kernel-config.sh"
for opt in "${required[@]}"; do
  grep -q "^CONFIG_$opt=y" .config || { echo "kernel: CONFIG_$opt is not built in" >&2; exit 1; }
done
jobs=${QUARN_SYSTEM_JOBS:-$(nproc)}
echo "kernel: building with -j$jobs ($(grep -c '=y$' .config) options built in)" >&2
make -j"$jobs" bzImage >build.log 2>&1 || { tail -n 40 build.log >&2; exit 1; }
mkdir -p "$out"
cp arch/x86/boot/bzImage .config "$out/"
cd "$cache"
rm -rf "$work"
echo "$out/bzImage"
