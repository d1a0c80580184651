#!/usr/bin/env bash
# System test: boots real Linux kernels under QEMU with emulated USB disks,
# runs the library inside, and checks every record against what the kernel
# itself says. Two boots of the same machine: a kernel built as the appliance
# has it (SCSI proc files, the USB device list where usbfs kept it), and
# Debian's own kernel package as it is (drivers as modules, neither of those
# files). Everything downloaded or built is cached outside the repository, so
# a second run takes a few minutes.
#
#   tests/system/run.sh [--update-replay] [--no-kvm]
#     --update-replay   also store the captured tree as the replay fixture
#   QUARN_SYSTEM_CACHE  cache directory (default /var/cache/quarn-system)
#   QUARN_SYSTEM_JOBS   parallel jobs for the builds (default: nproc)
#   QUARN_SYSTEM_KEEP   1: keep the run directory even when every check passed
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
           cpio xz-utils fdisk dosfstools e2fsprogs util-linux kmod python3 cmake sdparm; do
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
stamp "stock kernel"
stock=$(bash "$here/stock-kernel.sh" "$cache" | tail -n1) || cannot "Debian's kernel package could not be fetched"
[ -s "$stock/vmlinuz" ] || cannot "no stock kernel image"

# ---- library for the guest -----------------------------------------------
# Its own build directory, with the ids of the emulator's storage devices so
# the enclosure and house-drive paths run for real.
stamp "library for the guest"
gbuild=$cache/guest-build-$(echo "$repo" | sha256sum | cut -c1-8)
# Two runs from one tree share the build: one builds while the other waits,
# and the second finds it done. Held until the guest has its copy.
exec 8>"$gbuild.lock"
flock 8
cmake -S "$repo" -B "$gbuild" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_BUILD_TESTS=OFF \
  -DQUARN_HOUSE_VENDOR_ID=$house_vendor -DQUARN_DUAL_DISK_PRODUCT_ID=$dual_product >"$cache/guest-cmake.log" 2>&1 ||
  { tail -n 20 "$cache/guest-cmake.log"; echo "== system: FAILED: the library does not configure"; exit 1; }
cmake --build "$gbuild" -j "$jobs" >"$cache/guest-build.log" 2>&1 ||
  { tail -n 30 "$cache/guest-build.log"; echo "== system: FAILED: the library does not build"; exit 1; }
quarn_bin=$(find "$gbuild" -type f -name quarn -perm -u+x | head -n1)
[ -n "$quarn_bin" ] || cannot "this tree builds no quarn command to run in the guest"

# ---- run directory -------------------------------------------------------
# Each run in a directory of its own, so runs at the same time never touch
# each other's files. A passed run's directory goes; a failed one's stays for
# a look, and is cleared a day later by whichever run comes next.
find "$cache" -maxdepth 1 -name 'run.*' -type d -mmin +1440 -exec rm -rf {} + 2>/dev/null || true
run=$(mktemp -d "$cache/run.XXXXXX")
keep=${QUARN_SYSTEM_KEEP:-0}
finish() {
  local rc=$?
  if [ "$rc" = 0 ] && [ "$keep" != 1 ]; then rm -rf "$run"; else echo "== system: run directory kept: $run"; fi
}
trap finish EXIT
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
flock -u 8
add_elf "$(command -v sdparm)" /usr/bin/sdparm   # the real tool; guest/bin/sdparm only notes each call
cp "$here"/guest/bin/* "$root/usr/local/bin/"
cp "$here/guest/security.conf" "$root/etc/quarn/"
cp "$here/guest/init" "$root/init"
printf '/usr/lib\n/lib/x86_64-linux-gnu\n/usr/lib/x86_64-linux-gnu\n' >"$root/etc/ld.so.conf"
ldconfig -r "$root" 2>/dev/null || true
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$run/initramfs.gz"
# The stock kernel's modules come as a second archive: the kernel unpacks
# concatenated archives one over the other.
modroot=$run/modroot
mkdir -p "$modroot/etc/quarn"
cp -a "$stock/lib" "$modroot/"
cp "$stock/modules.load" "$modroot/etc/quarn/"
(cd "$modroot" && find . | cpio -o -H newc --quiet | gzip -1) | cat "$run/initramfs.gz" - >"$run/initramfs-stock.gz"

# ---- boot ----------------------------------------------------------------
# Every emulated bulk-only device has the ids 46f4:0001 and the product text
# QEMU USB HARDDRIVE, and both UAS drives share theirs too, so the serial
# numbers are what tells them apart. Writes go to a throw-away overlay: every
# boot sees the images as disks.sh made them.
d=$run/disks
qemu_args=(
  -nodefaults -display none -no-reboot -m 512 -smp 2
  -device qemu-xhci,id=xhci,p2=6,p3=6 -device usb-ehci,id=ehci
)
disk() {  # disk ID IMAGE: a raw image as a drive
  qemu_args+=(-drive "if=none,id=$1,format=raw,snapshot=on,file=$2")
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
# USB Attached SCSI: one logical unit each, on the USB 3 controller.
disk d_uas1 "$d/uas1.img";   qemu_args+=(-device usb-uas,id=uas1,bus=xhci.0,port=4,serial=55415331
                                         -device scsi-hd,bus=uas1.0,scsi-id=0,lun=0,drive=d_uas1)
disk d_uas2 "$d/uas2.img";   qemu_args+=(-device usb-uas,id=uas2,bus=xhci.0,port=5,serial=UASDISK2
                                         -device scsi-hd,bus=uas2.0,scsi-id=0,lun=0,drive=d_uas2)
ndisks=9
# Plugged in and out again while the stock guest runs quarn monitor; the
# drive is there from the start, the device comes and goes.
hot_serial=HOTPLUG7
disk d_hot "$d/hot.img"
hot_device=driver=usb-storage,id=hot,bus=xhci.0,port=6,drive=d_hot,serial=$hot_serial

boot() {  # boot DIR ACCEL SECONDS KERNEL INITRD APPEND: one run; true when the results arrived in DIR/results.b64
  local b=$1 pid i plug=
  mkdir -p "$b"
  rm -f "$b/console.log" "$b/results.b64" "$b/qmp.sock"
  timeout "$3" qemu-system-x86_64 -accel "$2" "${qemu_args[@]}" -kernel "$4" -initrd "$5" -append "$6" \
    -qmp "unix:$b/qmp.sock,server=on,wait=off" \
    -serial "file:$b/console.log" -serial "file:$b/results.b64" </dev/null >"$b/qemu.log" 2>&1 &
  pid=$!
  # A guest told to expect a hot-plugged disk gets it when it says it listens.
  if [[ $6 == *quarn.hotplug=* ]]; then
    python3 "$here/qmp.py" "$b/qmp.sock" "$b/console.log" "$hot_device" >"$b/hotplug.log" 2>&1 &
    plug=$!
  fi
  # Some machines offer /dev/kvm but the guest hangs before its first line:
  # a kernel that has said nothing after 20 s is given up.
  for i in $(seq 40); do
    grep -q 'Linux version' "$b/console.log" 2>/dev/null && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.5
  done
  if ! grep -q 'Linux version' "$b/console.log" 2>/dev/null; then
    kill $pid $plug 2>/dev/null || true
    wait $pid $plug 2>/dev/null || true
    return 1
  fi
  wait $pid || true
  if [ -n "$plug" ]; then
    kill $plug 2>/dev/null || true
    wait $plug 2>/dev/null || true
    cat "$b/hotplug.log"
  fi
  grep -q QUARN-RESULTS-END "$b/results.b64" 2>/dev/null
}
accel=tcg
# Where KVM hung once, it is not tried again (remove the mark to retry).
kvm_mark=$cache/kvm-hangs
if [ $kvm = auto ] && [ -w /dev/kvm ] && [ ! -e "$kvm_mark" ]; then accel=kvm; fi
[ -e "$kvm_mark" ] && echo "== system: KVM hung on this machine before ($kvm_mark): emulating"

guest() {  # guest NAME KERNEL INITRD APPEND: boots, then unpacks the results into $run/NAME/out
  local name=$1 b=$run/$1
  stamp "booting the $name kernel ($accel)"
  if ! boot "$b" $accel 300 "$2" "$3" "$4" && [ $accel = kvm ]; then
    if ! grep -q 'Linux version' "$b/console.log" 2>/dev/null; then
      date >"$kvm_mark"
    fi
    stamp "the guest did not start under KVM; booting again without it"
    accel=tcg
    boot "$b" tcg 300 "$2" "$3" "$4" || true
  fi
  if ! grep -q QUARN-RESULTS-END "$b/results.b64" 2>/dev/null; then
    tail -n 30 "$b/console.log" 2>/dev/null || true
    cat "$b/qemu.log"
    if grep -q 'guest: ' "$b/console.log" 2>/dev/null; then
      echo "== system: FAILED: the $name guest started but sent no results"; exit 1
    fi
    # The first kernel that cannot boot here says this machine cannot run
    # the test; the second after a first that booted is a fault.
    [ "$name" = appliance ] && cannot "the guest kernel did not boot under QEMU ($accel)"
    echo "== system: FAILED: the $name kernel did not boot"; exit 1
  fi
  stamp "$name guest finished ($accel)"
  grep 'guest: ' "$b/console.log" || true
  mkdir -p "$b/out"
  sed -n '/QUARN-RESULTS-BEGIN/,/QUARN-RESULTS-END/p' "$b/results.b64" | sed '1d;$d' | tr -d '\r' | base64 -d |
    tar -xzf - -C "$b/out"
}
# The appliance's kernel: SCSI proc files, and the USB device list where
# usbfs kept it (bound there from debugfs). scsi_debug holds hosts 0-3.
guest appliance "$kernel" "$run/initramfs.gz" \
  "console=ttyS0 panic=-1 scsi_debug.add_host=4 quarn.disks=$ndisks quarn.usbfs=bind"
# Debian's kernel as it is: modules, no /proc/scsi, no usbfs, debugfs.
# It also runs quarn monitor while a disk comes and goes.
guest stock "$stock/vmlinuz" "$run/initramfs-stock.gz" \
  "console=ttyS0 panic=-1 quarn.disks=$ndisks quarn.hotplug=$hot_serial"

# ---- check ---------------------------------------------------------------
status=0
stamp "checking the appliance boot"
python3 "$here/check.py" --house-vendor $house_vendor --dual-product $dual_product --kernel appliance \
  "$run/appliance/out" || status=1
stamp "checking the stock boot"
python3 "$here/check.py" --house-vendor $house_vendor --dual-product $dual_product --kernel stock \
  --hotplug $hot_serial "$run/stock/out" || status=1
stamp "checking the two boots against each other"
python3 "$here/check.py" --house-vendor $house_vendor --dual-product $dual_product \
  --compare-with "$run/appliance/out" "$run/stock/out" || status=1
if [ $update_replay = 1 ] && [ $status = 0 ]; then
  python3 "$here/make_replay.py" "$run/appliance/out" "$here/replay/x86_64"
  python3 "$here/make_replay.py" "$run/stock/out" "$here/replay/x86_64-stock"
  stamp "replay fixtures updated in $here/replay"
fi
stamp "done"
exit $status
