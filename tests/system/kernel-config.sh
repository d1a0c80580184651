# The guest kernel's configuration, applied by kernel.sh in the source tree to
# Debian's own amd64 config: the SCSI proc files on (stock Debian kernels lack
# /proc/scsi/usb-storage), trimmed to the drivers the system test uses, and
# those drivers built in so the guest needs no module loading at all. Both USB
# storage drivers are in: bulk-only disks get per-host files, UAS disks never do.
# The kernel cache is keyed by this file: any change here means a new build.

# The modules the guest needs, as `lsmod` would list them; localmodconfig keeps
# these (and what they depend on) and drops every other module.
modules=(
  scsi_mod scsi_common sd_mod scsi_debug t10_pi crc_t10dif crc64_rocksoft
  usbcore usb_common xhci_hcd xhci_pci ehci_hcd ehci_pci usb_storage uas
  fat vfat ext4 jbd2 mbcache crc16 crc32c_generic crc32c_intel libcrc32c
  nls_ascii nls_cp437 nls_utf8 nls_iso8859_1
)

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
     --enable USB_STORAGE --enable USB_UAS --enable SCSI_DEBUG \
     --enable VFAT_FS --enable EXT4_FS --enable NLS_ASCII --enable NLS_CODEPAGE_437 \
     --enable SERIAL_8250 --enable SERIAL_8250_CONSOLE
# Whole subsystems of the distribution kernel that a guest with nothing but
# USB disks and a serial console never uses: off, so the build stays short on
# small machines too.
for opt in NET XEN HYPERV SECURITY SECURITY_SELINUX SECURITY_APPARMOR SECURITY_TOMOYO \
           INTEGRITY IMA EVM AUDIT BPF_SYSCALL FTRACE KPROBES PROFILING VIRTUALIZATION X86_SGX \
           AMD_MEM_ENCRYPT NUMA HIBERNATION SUSPEND KEXEC CRASH_DUMP MD WLAN WIRELESS DRM FB \
           SOUND AGP I2C SPI WATCHDOG HWMON IOMMU_SUPPORT PSTORE EFI DEBUG_KERNEL VT INPUT \
           CGROUPS KEYS SWAP MEDIA_SUPPORT HID USB_SERIAL NVME_CORE ATA; do
  $cfg --disable "$opt"
done
make olddefconfig >/dev/null
required=(SCSI_PROC_FS USB_STORAGE USB_UAS SCSI_DEBUG USB_XHCI_PCI USB_EHCI_PCI BLK_DEV_SD VFAT_FS EXT4_FS
          NLS_ASCII DEBUG_FS DEVTMPFS TMPFS SERIAL_8250_CONSOLE MSDOS_PARTITION EFI_PARTITION)
