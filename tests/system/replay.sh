#!/usr/bin/env bash
# Replays a tree captured from a real kernel by the system test: the library
# scans the stored copy with --root, and its records must be the ones the
# stored truth implies. A kernel regression test that needs no VM.
#   replay.sh QUARN_BIN FIXTURE_DIR HOUSE_VENDOR_ID DUAL_DISK_PRODUCT_ID
set -euo pipefail
bin=$1 fixture=$(cd "$2" && pwd) house=$3 dual=$4
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp -a "$fixture/root" "$tmp/root"
find "$tmp/root" -name .keep -delete
# Git keeps no times: give the mount directories those they had in the guest.
while read -r secs path; do
  [ -e "$tmp/root$path" ] && touch -h -d "@$secs" "$tmp/root$path"
done <"$fixture/truth/mtimes"
: >"$tmp/sdparm-calls"
QUARN_REPLAY_TRUTH=$fixture/truth QUARN_REPLAY_CALLS=$tmp/sdparm-calls \
  "$bin" scan --root "$tmp/root" --tools "$here/replay/bin" --format json >"$tmp/scan.json"
same=()
# Built with the guest's own ids, the replay must give the guest's records exactly.
[ "$house:$dual" = 46f4:0001 ] && same=(--same-as "$fixture/guest-scan.json")
python3 "$here/check.py" --records-only --scan "$tmp/scan.json" --calls "$tmp/sdparm-calls" "${same[@]}" \
  --house-vendor "$house" --dual-product "$dual" "$fixture"
