#!/usr/bin/env bash
# System test: boots a real Linux kernel under QEMU with emulated USB disks,
# runs the library inside, and checks every record against what the kernel
# itself says. Everything downloaded or built is cached outside the
# repository, so a second run takes about a minute.
#
#   tests/system/run.sh [--update-replay] [--no-kvm]
#     --update-replay   also store the captured tree as the replay fixture
#   QUARN_SYSTEM_CACHE  cache directory (default /var/cache/quarn-system)
#   QUARN_SYSTEM_JOBS   parallel jobs for the builds (default: nproc)
#
# Exit status: 0 all checks passed, 1 a check failed, 77 this machine cannot
# run the test (the reason is printed).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cache=${QUARN_SYSTEM_CACHE:-/var/cache/quarn-system}
jobs=${QUARN_SYSTEM_JOBS:-$(nproc)}
update_replay=0 kvm=auto
for a in "$@"; do
  case $a in
    --update-replay) update_replay=1 ;;
    --no-kvm) kvm=no ;;
    *) echo "usage: $0 [--update-replay] [--no-kvm]" >&2; exit 2 ;;
  esac
done
house_vendor=46f4 dual_product=0001   # the emulator's USB storage ids
start=$(date +%s)
stamp() { echo "== system: $* ($(( $(date +%s) - start )) s)"; }
cannot() { echo "== system: SKIPPED, this machine cannot run the system test: $*"; exit 77; }

mkdir -p "$cache" || cannot "no cache directory $cache"

# ---- tools ---------------------------------------------------------------
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
need=()
for pkg in qemu-system-x86 busybox-static build-essential bc bison flex libelf-dev libssl-dev \
           cpio xz-utils fdisk dosfstools e2fsprogs util-linux kmod python3 cmake; do
  have "$pkg" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  [ "$(id -u)" = 0 ] || cannot "missing packages (${need[*]}) and not root to install them"
  stamp "installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${need[@]}"; } >"$cache/apt.log" 2>&1 ||
    cannot "installing ${need[*]} failed (see $cache/apt.log)"
fi

command -v qemu-system-x86_64 >/dev/null || cannot "no qemu-system-x86_64"

# ---- kernel --------------------------------------------------------------
stamp "kernel"
kernel=$(QUARN_SYSTEM_JOBS=$jobs bash "$here/kernel.sh" "$cache" | tail -n1) || cannot "the kernel could not be fetched or built"
[ -s "$kernel" ] || cannot "no kernel image"

# ---- library for the guest -----------------------------------------------
# Its own build directory, with the ids of the emulator's storage devices so
# the enclosure and house-drive paths run for real.
stamp "library for the guest"
gbuild=$cache/guest-build-$(echo "$repo" | sha256sum | cut -c1-8)
cmake -S "$repo" -B "$gbuild" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_BUILD_TESTS=OFF \
  -DQUARN_HOUSE_VENDOR_ID=$house_vendor -DQUARN_DUAL_DISK_PRODUCT_ID=$dual_product >"$cache/guest-cmake.log" 2>&1 ||
  { tail -n 20 "$cache/guest-cmake.log"; echo "== system: FAILED: the library does not configure"; exit 1; }
cmake --build "$gbuild" -j "$jobs" >"$cache/guest-build.log" 2>&1 ||
  { tail -n 30 "$cache/guest-build.log"; echo "== system: FAILED: the library does not build"; exit 1; }
quarn_bin=$(find "$gbuild" -type f -name quarn -perm -u+x | head -n1)
[ -n "$quarn_bin" ] || cannot "this tree builds no quarn command to run in the guest"

# ---- run directory -------------------------------------------------------
run=$cache/run
rm -rf "$run"
mkdir -p "$run"
stamp "disks"
bash "$here/disks.sh" "$run/disks"

# ---- initramfs -----------------------------------------------------------
stamp "initramfs"
root=$run/initramfs
mkdir -p "$root"/{bin,sbin,usr/bin,usr/sbin,usr/local/bin,usr/lib,etc/quarn,proc,sys,dev,tmp,mnt}
cp /bin/busybox "$root/bin/busybox"
"$root/bin/busybox" --list | while read -r applet; do
  [ "$applet" = busybox ] || ln -sf busybox "$root/bin/$applet"
done
add_elf() {  # add_elf HOST_PATH GUEST_PATH: a program or library and every shared library it needs
  install -D -m 755 "$1" "$root$2"
  ldd "$1" | grep -o '/[^ ]*' | while read -r lib; do
    [ -e "$root$lib" ] || install -D -m 755 "$lib" "$root$lib"
  done
}
add_elf "$(command -v blkid)" /usr/sbin/blkid    # util-linux's own, not busybox's
add_elf "$(command -v lsblk)" /usr/bin/lsblk
add_elf "$quarn_bin" /usr/bin/quarn
for so in "$gbuild"/libquarn.so*; do cp -a "$so" "$root/usr/lib/"; done
cp "$here"/guest/bin/* "$root/usr/local/bin/"
cp "$here/guest/security.conf" "$root/etc/quarn/"
cp "$here/guest/init" "$root/init"
printf '/usr/lib\n/lib/x86_64-linux-gnu\n/usr/lib/x86_64-linux-gnu\n' >"$root/etc/ld.so.conf"
ldconfig -r "$root" 2>/dev/null || true
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$run/initramfs.gz"

# ---- boot ----
# Every emulated storage device has the ids 46f4:0001 and the product text
# QEMU USB HARDDRIVE, so the serial numbers are what tells them apart.
d=$run/disks
qemu_args=(
  -nodefaults -display none -no-reboot -m 512 -smp 2
  -kernel "$kernel" -initrd "$run/initramfs.gz"
  -device qemu-xhci,id=xhci -device usb-ehci,id=ehci
)
disk() {  # disk ID IMAGE: a raw image as a drive
  qemu_args+=(-drive "if=none,id=$1,format=raw,file=$2")
}
disk d_mbr "$d/mbr.img";     qemu_args+=(-device usb-storage,bus=xhci.0,port=1,drive=d_mbr,serial=4E415331)
qemu_args+=(-device usb-hub,bus=xhci.0,port=2)
disk d_hub "$d/hub.img";     qemu_args+=(-device usb-storage,bus=xhci.0,port=2.3,drive=d_hub,serial=HUBDISK1)
disk d_empty "$d/empty.img"; qemu_args+=(-device usb-storage,bus=xhci.0,port=3,drive=d_empty,serial=5A5A5A5A)
disk d_whole "$d/whole.img"; qemu_args+=(-device usb-storage,bus=ehci.0,port=3,drive=d_whole,serial=51303032)
disk d_gpt "$d/gpt.img";     qemu_args+=(-device usb-storage,bus=ehci.0,port=2,drive=d_gpt,serial=)
disk d_duala "$d/duala.img"
disk d_dualb "$d/dualb.img"
qemu_args+=(-device usb-bot,id=bot,bus=ehci.0,port=1,serial=44554F31
            -device scsi-hd,bus=bot.0,scsi-id=0,lun=0,drive=d_duala
            -device scsi-hd,bus=bot.0,scsi-id=0,lun=1,drive=d_dualb)
ndisks=7
append="console=ttyS0 panic=-1 scsi_debug.add_host=4 quarn.disks=$ndisks"

boot() {  # boot ACCEL SECONDS: one run; true when the results arrived in $run/results.b64
  rm -f "$run/console.log" "$run/results.b64"
  timeout "$2" qemu-system-x86_64 -accel "$1" "${qemu_args[@]}" -append "$append" \
    -serial "file:$run/console.log" -serial "file:$run/results.b64" </dev/null >"$run/qemu.log" 2>&1 &
  local pid=$! i
  # Some machines offer /dev/kvm but the guest hangs before its first line:
  # a kernel that has said nothing after 20 s is given up.
  for i in $(seq 40); do
    grep -q 'Linux version' "$run/console.log" 2>/dev/null && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.5
  done
  if ! grep -q 'Linux version' "$run/console.log" 2>/dev/null; then
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    return 1
  fi
  wait $pid || true
  grep -q QUARN-RESULTS-END "$run/results.b64" 2>/dev/null
}
accel=tcg
# Where KVM hung once, it is not tried again (remove the mark to retry).
kvm_mark=$cache/kvm-hangs
if [ $kvm = auto ] && [ -w /dev/kvm ] && [ ! -e "$kvm_mark" ]; then accel=kvm; fi
[ -e "$kvm_mark" ] && echo "== system: KVM hung on this machine before ($kvm_mark): emulating"
stamp "booting ($accel)"
if ! boot $accel 300 && [ $accel = kvm ]; then
  if ! grep -q 'Linux version' "$run/console.log" 2>/dev/null; then
    date >"$kvm_mark"
  fi
  stamp "the guest did not start under KVM; booting again without it"
  accel=tcg
  boot tcg 300 || true
fi
if ! grep -q QUARN-RESULTS-END "$run/results.b64" 2>/dev/null; then
  tail -n 30 "$run/console.log" 2>/dev/null || true
  cat "$run/qemu.log"
  if grep -q 'guest: ' "$run/console.log" 2>/dev/null; then
    echo "== system: FAILED: the guest started but sent no results"; exit 1
  fi
  cannot "the guest kernel did not boot under QEMU ($accel)"
fi
stamp "guest finished ($accel)"
grep 'guest: ' "$run/console.log" || true

out=$run/out
mkdir -p "$out"
sed -n '/QUARN-RESULTS-BEGIN/,/QUARN-RESULTS-END/p' "$run/results.b64" | sed '1d;$d' | tr -d '\r' | base64 -d | tar -xzf - -C "$out"

# ---- check ---------------------------------------------------------------
stamp "checking"
status=0
python3 "$here/check.py" --house-vendor $house_vendor --dual-product $dual_product "$out" || status=1
if [ $update_replay = 1 ] && [ $status = 0 ]; then
  python3 "$here/make_replay.py" "$out" "$here/replay/x86_64"
  stamp "replay fixture updated in $here/replay/x86_64"
fi
stamp "done"
exit $status
