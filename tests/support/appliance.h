// Fixture builders for the kernel's views of attached USB disks, in the
// layouts the kernel really prints (docs/kernels.md says which kernel prints
// which): the storage driver's per-host files, the SCSI host directories,
// the USB device list, the USB device tree and the partition list.
//
// The low-level builders write one view each; UsbDisk puts one disk into
// every view at once, so that the views agree the way they do on a real
// appliance.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "build/maker_ids.h"

namespace quarn::test {

// An id as printf writes it with fmt ("%04x" in the report, "%x" in the
// trace): the expected texts of the maker's ids, which the build chooses.
std::string hex_text(const char* fmt, uint32_t id);

// ---- /proc/scsi/usb-storage/<host> -------------------------------------------
struct HostFile {
  std::string vendor = "Unknown";    // the device's manufacturer string
  std::string product = "Unknown";   // its product string
  std::string serial = "None";       // its serial string, exactly as given
};
std::string host_file_text(int host, const HostFile& file);
void write_host_file(const Fixture& fx, int host, const HostFile& file);

// ---- /sys/class/scsi_host ------------------------------------------------------
// /sys/class/scsi_host/host<h>, as every SCSI host has.
void add_scsi_host(const Fixture& fx, int host);
// .../host<h>/device/target<h>:0:0/<h>:0:0:<lun>/block/<dev>.
void add_scsi_lun(const Fixture& fx, int host, int lun, const std::string& dev);

// ---- /proc/partitions ------------------------------------------------------------
struct PartitionRow {
  int major = 8;
  int minor = 0;
  uint64_t blocks = 0;
  std::string name;
};
std::string partitions_text(const std::vector<PartitionRow>& rows);
void write_partitions(const Fixture& fx, const std::vector<PartitionRow>& rows);

// ---- /sys/bus/usb/devices ----------------------------------------------------------
struct SysfsUsbDevice {
  int bus = 1;
  std::string ports = "1";  // "1" is 1-1, "1.3" is port 3 of the hub at 1-1
  std::optional<std::string> busnum;  // file content without the newline; default: bus
  std::optional<std::string> devnum = "2";
  std::optional<std::string> speed = "480";
  std::optional<std::string> version = " 2.00";
  std::optional<std::string> product;  // present only when the device has the string
  std::optional<std::string> manufacturer;
  std::optional<std::string> serial;
  std::optional<std::string> id_product = "1234";
  // The block directory under the first interface, LUN 0 of this SCSI host.
  int host = -1;
  std::string block;
};
// /sys/bus/usb/devices/usb<bus>/<bus>-<p>[/<bus>-<p>.<q>]
std::string sysfs_usb_dir(int bus, const std::string& ports);
void add_sysfs_usb_device(const Fixture& fx, const SysfsUsbDevice& dev);

// ---- /proc/bus/usb/devices -----------------------------------------------------------
struct UsbInterface {
  bool active = true;
  int number = 0;
  int cls = 0x08;
  std::string cls_name = "stor.";
  int sub = 0x06;
  int prot = 0x50;
  std::string driver = "usb-storage";
};
UsbInterface hub_interface();
UsbInterface hid_interface(int number = 1);

struct UsbListDevice {
  int bus = 1;
  int level = 1;
  int parent = 1;
  int port = 0;  // counted from 0
  int count = 1;
  int dev = 2;
  std::string speed = "480";
  int max_children = 0;
  unsigned bcd_usb = 0x0200;
  int cls = 0x00;
  std::string cls_name = ">ifc ";
  unsigned vendor = 0;
  unsigned product_id = 0;
  unsigned bcd_device = 0x0100;
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
  std::optional<std::string> serial;
  std::vector<UsbInterface> interfaces = {UsbInterface{}};
};
// A root hub (Lev=00, with its bandwidth line) and an external hub.
UsbListDevice usb_root_hub(int bus, int ports = 2, const std::string& speed = "480");
UsbListDevice usb_hub(int bus, int port, int dev, const std::string& product = "USB2.0 Hub");
// One device block, the empty line before it included.
std::string usb_list_block(const UsbListDevice& dev);
// Where the list lives: usbfs on the appliance's kernel, debugfs on current ones.
inline constexpr char kUsbfsList[] = "/proc/bus/usb/devices";
inline constexpr char kDebugfsList[] = "/sys/kernel/debug/usb/devices";
void write_usb_list(const Fixture& fx, const std::vector<UsbListDevice>& devices, const char* at = kUsbfsList);

// ---- one disk in every view ---------------------------------------------------------------
struct UsbDisk {
  int bus = 1;
  std::string ports = "1";
  int parent_dev = 1;  // device number of the hub it hangs on
  int dev = 2;
  std::string speed = "480";
  unsigned bcd_usb = 0x0200;
  unsigned vendor = 0x1058;
  unsigned product_id = 0x0748;
  unsigned bcd_device = 0x1010;
  std::optional<std::string> manufacturer = "ACME";
  std::optional<std::string> product = "USB HARDDRIVE";
  std::optional<std::string> serial;
  int host = 4;
  bool per_host_file = true;  // false for a disk on the UAS driver
  // The host's proc_name in sysfs ("uas", "usb-storage"); none when unset.
  std::optional<std::string> driver;
  // bInterfaceClass of the interface the host sits on ("08"); none when unset.
  std::optional<std::string> interface_class;
  std::vector<std::string> luns = {"sdb"};  // block device of LUN 0, 1, ...
};
// The disk's per-host file, SCSI directories and device tree entry (with
// the device's manufacturer, product and serial attributes).
void attach(const Fixture& fx, const UsbDisk& disk);
// Its block of the USB device list.
UsbListDevice list_entry(const UsbDisk& disk);

}  // namespace quarn::test

namespace quarn::test {

// ---- the appliance of the end-to-end cases ------------------------------------------------
// Bus 1: a hub on root port 1 with a disk on its port 3 (host 4, sdb) and the
// two-disk enclosure on root port 2 (host 5, sdc and sdd). Bus 2, the
// controller's USB 3 bus: a disk on the UAS driver, which writes no per-host
// file (host 6, sde).
struct ThreeDisks {
  UsbDisk behind_hub;
  UsbDisk enclosure;
  UsbDisk usb3;
};
ThreeDisks three_disks();
// Every kernel view of them, the hub and the appliance's own hosts 0 to 3;
// the partition list is the caller's.
void lay_out(const Fixture& fx, const ThreeDisks& disks);

}  // namespace quarn::test
