#!/usr/bin/env bash
# Builds the guest kernel once and caches it: Debian's 6.1 source and config,
# with the SCSI proc files turned on (stock Debian kernels lack
# /proc/scsi/usb-storage), trimmed to the drivers the system test uses, and
# those drivers built in so the guest needs no module loading at all.
#   kernel.sh CACHE_DIR   prints the path of the bzImage on its last line
set -euo pipefail
cache=${1:?cache dir}
here=$(cd "$(dirname "$0")" && pwd)
dl=$cache/dl
mkdir -p "$dl"

# The modules the guest needs, as `lsmod` would list them; localmodconfig keeps
# these (and what they depend on) and drops every other module.
modules=(
  scsi_mod scsi_common sd_mod scsi_debug t10_pi crc_t10dif crc64_rocksoft
  usbcore usb_common xhci_hcd xhci_pci ehci_hcd ehci_pci usb_storage
  fat vfat ext4 jbd2 mbcache crc16 crc32c_generic crc32c_intel libcrc32c
  nls_ascii nls_cp437 nls_utf8 nls_iso8859_1
)

fetch() {  # fetch PACKAGE: the .deb into the download cache, once
  local pkg=$1 f
  f=$(ls "$dl"/"$pkg"_*.deb 2>/dev/null | head -n1 || true)
  if [ -z "$f" ]; then
    (cd "$dl" && apt-get download "$pkg" >&2) || return 1
    f=$(ls "$dl"/"$pkg"_*.deb | head -n1)
  fi
  echo "$f"
}

src_deb=$(fetch linux-source-6.1)
cfg_deb=$(fetch linux-config-6.1)
version=$(basename "$src_deb" | sed 's/^linux-source-6.1_\(.*\)_all.deb$/\1/')
# The cache key covers the source version and this script (module list, options).
key=$(cat "$0" <(echo "$version") | sha256sum | cut -c1-12)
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
cfg=scripts/config
# Debian signs modules with keys that are not in the source package.
$cfg --set-str SYSTEM_TRUSTED_KEYS "" --set-str SYSTEM_REVOCATION_KEYS "" \
     --disable MODULE_SIG --disable MODULE_SIG_ALL \
     --disable DEBUG_INFO_BTF --disable DEBUG_INFO_DWARF_TOOLCHAIN_DEFAULT \
     --disable DEBUG_INFO_DWARF4 --disable DEBUG_INFO_DWARF5 --enable DEBUG_INFO_NONE
make olddefconfig >/dev/null
printf 'Module Size Used by\n' >lsmod.txt
for m in "${modules[@]}"; do printf '%s 16384 0\n' "$m" >>lsmod.txt; done
make LSMOD=lsmod.txt localmodconfig </dev/null >/dev/null 2>&1
# Every module that is left is one the guest needs: build it in.
sed -i 's/=m$/=y/' .config
$cfg --enable SCSI_PROC_FS --enable DEVTMPFS --enable DEVTMPFS_MOUNT \
     --enable DEBUG_FS --enable TMPFS --enable BLK_DEV_INITRD --enable RD_GZIP \
     --enable MSDOS_PARTITION --enable EFI_PARTITION \
     --enable USB_STORAGE --disable USB_UAS --enable SCSI_DEBUG \
     --enable VFAT_FS --enable EXT4_FS --enable NLS_ASCII --enable NLS_CODEPAGE_437 \
     --enable SERIAL_8250 --enable SERIAL_8250_CONSOLE
make olddefconfig >/dev/null
for opt in SCSI_PROC_FS USB_STORAGE SCSI_DEBUG USB_XHCI_PCI USB_EHCI_PCI BLK_DEV_SD VFAT_FS EXT4_FS NLS_ASCII; do
  grep -q "^CONFIG_$opt=y" .config || { echo "kernel: CONFIG_$opt is not built in" >&2; exit 1; }
done
jobs=${QUARN_SYSTEM_JOBS:-$(nproc)}
echo "kernel: building with -j$jobs" >&2
make -j"$jobs" bzImage >build.log 2>&1 || { tail -n 40 build.log >&2; exit 1; }
mkdir -p "$out"
cp arch/x86/boot/bzImage .config "$out/"
cd "$cache"
rm -rf "$work"
echo "$out/bzImage"
