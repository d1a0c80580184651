#!/usr/bin/env bash
# Makes a runnable copy of a sample appliance root: copies the tree, adds what
# git cannot keep (empty directories, file-system images) from SRC.manifest,
# and, with --ids, gives the two-disk enclosure the build's vendor and product
# ids. Scans write their report and /tmp files under the root, so they run on
# such a copy, never on the tree in the repository.
#   prepare-example.sh [--ids VVVV:PPPP] SRC DEST
set -euo pipefail
export PATH=$PATH:/usr/sbin:/sbin

ids=
if [ "${1:-}" = --ids ]; then
  ids=$2
  shift 2
fi
if [ $# -ne 2 ]; then
  echo "usage: prepare-example.sh [--ids VVVV:PPPP] SRC DEST" >&2
  exit 2
fi
src=${1%/}
dest=${2%/}
manifest=$src.manifest
marker=.quarn-example-copy
[ -d "$src" ] || { echo "prepare-example: no such tree: $src" >&2; exit 1; }
[ -f "$manifest" ] || { echo "prepare-example: no manifest: $manifest" >&2; exit 1; }

# Replace only a copy made here before; never empty a directory of someone else's.
if [ -e "$dest" ]; then
  if [ -f "$dest/$marker" ]; then
    rm -rf -- "$dest"
  elif [ -n "$(ls -A "$dest")" ]; then
    echo "prepare-example: $dest exists and is not a copy made by this script" >&2
    exit 1
  fi
fi
mkdir -p "$dest"
cp -a "$src/." "$dest/"
: > "$dest/$marker"

make_image() {
  local path=$1 type=$2 label=$3
  mkdir -p "$(dirname "$path")"
  case $type in
    vfat)
      command -v mkfs.vfat >/dev/null || { echo "prepare-example: mkfs.vfat missing (dosfstools; see scripts/install-deps.sh)" >&2; exit 1; }
      truncate -s 256K "$path"
      mkfs.vfat -n "$label" "$path" >/dev/null
      ;;
    ext4)
      command -v mkfs.ext4 >/dev/null || { echo "prepare-example: mkfs.ext4 missing (e2fsprogs; see scripts/install-deps.sh)" >&2; exit 1; }
      truncate -s 1M "$path"
      mkfs.ext4 -q -F -L "$label" "$path" 2>/dev/null
      ;;
    *)
      echo "prepare-example: unknown image type $type" >&2
      exit 1
      ;;
  esac
}

while read -r kind path type label; do
  case $kind in
    ''|'#'*) continue ;;
    dir) mkdir -p "$dest/$path" ;;
    image) make_image "$dest/$path" "$type" "$label" ;;
    *) echo "prepare-example: bad manifest line: $kind $path" >&2; exit 1 ;;
  esac
done < "$manifest"

# The sample's enclosure carries the default ids; a build with other ids
# recognises it only when the copy carries the build's.
if [ -n "$ids" ] && [ "$ids" != fff0:fff1 ]; then
  vendor=${ids%%:*}
  product=${ids##*:}
  [[ $vendor =~ ^[0-9a-f]{4}$ && $product =~ ^[0-9a-f]{4}$ ]] || { echo "prepare-example: --ids takes VVVV:PPPP in lower-case hex" >&2; exit 1; }
  list=$dest/proc/bus/usb/devices
  [ -f "$list" ] && sed -i "s/^P:  Vendor=fff0 ProdID=fff1 /P:  Vendor=$vendor ProdID=$product /" "$list"
  while IFS= read -r -d '' vid; do
    d=$(dirname "$vid")
    if [ "$(cat "$vid")" = fff0 ] && [ "$(cat "$d/idProduct" 2>/dev/null)" = fff1 ]; then
      echo "$vendor" > "$vid"
      echo "$product" > "$d/idProduct"
    fi
  done < <(find "$dest/sys" -name idVendor -type f -print0 2>/dev/null)
fi
