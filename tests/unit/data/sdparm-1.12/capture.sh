#!/bin/sh
# Captures what Debian's sdparm (package sdparm 1.12-1) prints for the sleep
# probe's two calls, into the files beside this script: NAME.stdout,
# NAME.stderr and NAME.status. Run as root (it needs a private mount
# namespace, where /dev/sdb is /dev/null and emulated_disk.c answers for the
# disk). The files it writes are the tests' fixtures; never edit them by hand.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != inside ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cc -shared -fPIC -O1 -o "$work/emulated_disk.so" "$here/emulated_disk.c" -ldl
  mkdir "$work/dev"
  mknod "$work/dev/sdb" c 1 3
  exec unshare -m sh "$0" inside "$work"
fi
work=$2
mount --bind "$work/dev" /dev
capture() {  # NAME FIELD [emulated|none] [timer]
  set +e
  if [ "$3" = emulated ]; then
    QUARN_DISK_HAS_TIMER=${4:-} LD_PRELOAD=$work/emulated_disk.so sdparm -g "$2" /dev/sdb >"$here/$1.stdout" 2>"$here/$1.stderr"
  else
    sdparm -g "$2" /dev/sdb >"$here/$1.stdout" 2>"$here/$1.stderr"
  fi
  echo $? >"$here/$1.status"
  set -e
}
capture unknown-field SCT emulated
capture szct-timer SZCT emulated 1
capture szct-no-page SZCT emulated
capture szct-not-scsi SZCT none
