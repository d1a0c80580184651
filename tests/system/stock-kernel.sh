#!/usr/bin/env bash
# The distribution's own kernel as Debian ships it: the kernel image package of
# linux-image-amd64 unpacked, nothing built. Its USB, SCSI and file-system
# drivers are modules, so the guest loads them; this script picks them out with
# everything they depend on.
#   stock-kernel.sh CACHE_DIR   prints on its last line a directory holding
#     vmlinuz, lib/modules/<release>/ and modules.load (one "path [args]" a line,
#     in load order, paths under lib/modules/<release>/)
set -euo pipefail
cache=${1:?cache dir}
here=$(cd "$(dirname "$0")" && pwd)
dl=$cache/dl
mkdir -p "$dl"
exec 9>"$cache/stock.lock"
flock 9
# shellcheck source=fetch.sh
source "$here/fetch.sh"

# In load order. scsi_debug first, so that its four hosts take host numbers 0-3
# as the appliance's own SCSI hosts do; EHCI before xHCI, so the buses are
# numbered as on the guest kernel where both are built in.
modules=(
  "scsi_debug add_host=4" sd_mod ehci_pci xhci_pci usb_storage uas
  vfat ext4 nls_cp437 nls_ascii nls_utf8 nls_iso8859_1
)

meta=$(fetch linux-image-amd64) || { echo "stock kernel: cannot download linux-image-amd64" >&2; exit 1; }
pkg=$(dpkg-deb -f "$meta" Depends | sed 's/[ ,(|].*//')
deb=$(fetch "$pkg") || { echo "stock kernel: cannot download $pkg" >&2; exit 1; }
key=$(cat "$0" "$deb" | sha256sum | cut -c1-12)
out=$cache/stock-$pkg-$key
if [ -s "$out/vmlinuz" ] && [ -s "$out/modules.load" ]; then
  echo "$out"
  exit 0
fi

work=$(mktemp -d "$cache/stock-unpack.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "stock kernel: unpacking $(basename "$deb")" >&2
dpkg-deb -x "$deb" "$work"
release=$(ls "$work/lib/modules")
depmod -b "$work" "$release"
new=$out.new
rm -rf "$new"
mkdir -p "$new/lib/modules/$release"
cp "$work/boot/vmlinuz-$release" "$new/vmlinuz"
cp "$work/lib/modules/$release"/modules.{order,builtin,builtin.modinfo} "$new/lib/modules/$release/"
: >"$new/modules.load"
for entry in "${modules[@]}"; do
  read -r mod args <<<"$entry"
  # --show-depends lists the module after what it needs, soft dependencies
  # included; -C /dev/null keeps this machine's modprobe settings out.
  deps=$(modprobe -C /dev/null -d "$work" -S "$release" --show-depends "$mod" | awk '$1 == "insmod" { print $2 }')
  [ -n "$deps" ] || { echo "stock kernel: no module $mod in $pkg" >&2; exit 1; }
  for ko in $deps; do
    rel=${ko#"$work/lib/modules/$release/"}
    grep -q "^$rel\( \|$\)" "$new/modules.load" && continue
    install -D -m 644 "$ko" "$new/lib/modules/$release/$rel"
    if [ "$ko" = "$(echo "$deps" | tail -n1)" ]; then echo "$rel${args:+ $args}"; else echo "$rel"; fi >>"$new/modules.load"
  done
done
# What the kernel asks modprobe for by itself (a checksum for ext4) is found too.
depmod -b "$new" "$release"
rm -rf "$out"
mv "$new" "$out"
echo "stock kernel: $release, $(wc -l <"$out/modules.load") modules" >&2
echo "$out"
