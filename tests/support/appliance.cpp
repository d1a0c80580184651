/*
 * Turns small descriptions of USB devices into the text files and directories that the kernel
 * would show, all written below the root of the Fixture passed in. Formatting helpers feed one
 * writer per view; attach combines these writers for a single disk, and lay_out does so for a
 * whole appliance. The USB device list stands apart: it is one file for all devices, so attach
 * leaves it out and the caller collects list_entry results for write_usb_list. No state is kept
 * between calls, so views agree only when they are built from the same values.
 */
#include "support/appliance.h"

#include <algorithm>
#include <cstdio>

namespace quarn::test {
namespace {

// Output beyond 511 characters is cut off without notice, so text of unknown length is either
// limited in the format or joined on outside. The arguments go to a C variadic call: pass c_str(),
// not a std::string.
std::string printf_string(const char* fmt, auto... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// "%2x.%02x" of a binary-coded decimal release, as both the list and sysfs print it.
std::string bcd_text(unsigned bcd) { return printf_string("%2x.%02x", (bcd >> 8) & 0xff, bcd & 0xff); }

// Bus 1 with ports "1.3" gives "1-1.3".
std::string device_name(int bus, const std::string& ports) { return std::to_string(bus) + "-" + ports; }

// The port on the nearest hub: "1.3" gives 3, and "2", which has no dot, gives 2. Text that does
// not start with a number makes stoi throw.
int last_port(const std::string& ports) {
  const auto dot = ports.rfind('.');
  return std::stoi(dot == std::string::npos ? ports : ports.substr(dot + 1));
}

// A relative path, to be put below an interface directory. Channel and target are fixed at 0, so
// host 5 with LUN 1 gives "host5/target5:0:0/5:0:0:1".
std::string lun_dir(int host, int lun) {
  return printf_string("host%d/target%d:0:0/%d:0:0:%d", host, host, host, lun);
}

}  // namespace

// The format must take exactly one unsigned int. Eight hex digits, the longest a 32-bit id needs,
// fit easily in the 16 bytes.
std::string hex_text(const char* fmt, uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, fmt, static_cast<unsigned>(id));
  return text;
}

// Only the host line goes through the fixed buffer. The three strings are joined on directly, so a
// test can give them any length and get them back uncut.
std::string host_file_text(int host, const HostFile& file) {
  return printf_string("   Host scsi%d: usb-storage\n", host) + "       Vendor: " + file.vendor + "\n" +
         "      Product: " + file.product + "\n" + "Serial Number: " + file.serial + "\n" +
         "     Protocol: Transparent SCSI\n" + "    Transport: Bulk\n" + "       Quirks:\n";
}

void write_host_file(const Fixture& fx, int host, const HostFile& file) {
  fx.write("/proc/scsi/usb-storage/" + std::to_string(host), host_file_text(host, file));
}

void add_scsi_host(const Fixture& fx, int host) { fx.mkdir("/sys/class/scsi_host/host" + std::to_string(host)); }

// Here "device" becomes a real directory, while attach makes it a symbolic link. Calling this
// first and attach later for the same host makes the link creation throw. An empty dev gives a LUN
// that has no block directory.
void add_scsi_lun(const Fixture& fx, int host, int lun, const std::string& dev) {
  const std::string lun_path = printf_string("/sys/class/scsi_host/host%d/device/target%d:0:0/%d:0:0:%d", host,
                                             host, host, lun);
  fx.mkdir(dev.empty() ? lun_path : lun_path + "/block/" + dev);
}

// Without rows the result is still the heading and its blank line.
std::string partitions_text(const std::vector<PartitionRow>& rows) {
  std::string text = "major minor  #blocks  name\n\n";
  for (const auto& r : rows)
    text += printf_string("%4d  %7d %10llu %s\n", r.major, r.minor, static_cast<unsigned long long>(r.blocks),
                          r.name.c_str());
  return text;
}

void write_partitions(const Fixture& fx, const std::vector<PartitionRow>& rows) {
  fx.write("/proc/partitions", partitions_text(rows));
}

std::string sysfs_usb_dir(int bus, const std::string& ports) {
  std::string path = "/sys/bus/usb/devices/usb" + std::to_string(bus);
  // Every hub level is a directory of its own: 1-1/1-1.3.
  std::string::size_type dot = 0;
  // Each search starts behind the previous dot, so every prefix adds one directory. Ports "1.3.2"
  // on bus 1 add 1-1, then 1-1.3, and the return line adds 1-1.3.2.
  while ((dot = ports.find('.', dot + 1)) != std::string::npos)
    path += "/" + device_name(bus, ports.substr(0, dot));
  return path + "/" + device_name(bus, ports);
}

void add_sysfs_usb_device(const Fixture& fx, const SysfsUsbDevice& dev) {
  const std::string dir = sysfs_usb_dir(dev.bus, dev.ports);
  fx.mkdir(dir);
  // An unset value leaves the file out altogether, while an empty string creates a file holding
  // just a newline. Tests use the difference to show a device that is not fully set up.
  const auto attr = [&](const char* name, const std::optional<std::string>& value) {
    if (value) fx.write(dir + "/" + name, *value + "\n");
  };
  // Unlike the other attributes, an unset busnum falls back to the bus number, so this file is
  // written in either case.
  attr("busnum", dev.busnum ? dev.busnum : std::optional<std::string>(std::to_string(dev.bus)));
  attr("devnum", dev.devnum);
  attr("speed", dev.speed);
  attr("version", dev.version);
  attr("product", dev.product);
  attr("manufacturer", dev.manufacturer);
  attr("serial", dev.serial);
  attr("idProduct", dev.id_product);
  const std::string iface = dir + "/" + device_name(dev.bus, dev.ports) + ":1.0";
  fx.mkdir(iface);
  // A negative host leaves the interface directory empty, as for a hub. An empty block creates the
  // LUN but no disk name under it.
  if (dev.host >= 0) {
    const std::string lun = iface + "/" + lun_dir(dev.host, 0);
    fx.mkdir(dev.block.empty() ? lun : lun + "/block/" + dev.block);
  }
}

UsbInterface hub_interface() {
  UsbInterface i;
  i.cls = 0x09;
  i.cls_name = "hub  ";
  i.sub = 0;
  i.prot = 0;
  i.driver = "hub";
  return i;
}

UsbInterface hid_interface(int number) {
  UsbInterface i;
  i.number = number;
  i.cls = 0x03;
  i.cls_name = "HID  ";
  i.sub = 0;
  i.prot = 0;
  i.driver = "usbhid";
  return i;
}

UsbListDevice usb_root_hub(int bus, int ports, const std::string& speed) {
  UsbListDevice d;
  d.bus = bus;
  d.level = 0;
  d.parent = 0;
  d.port = 0;
  d.count = 0;
  d.dev = 1;
  d.speed = speed;
  d.max_children = ports;
  d.bcd_usb = speed == "5000" ? 0x0300 : 0x0200;
  d.cls = 0x09;
  d.cls_name = "hub  ";
  d.vendor = 0x1d6b;
  d.product_id = speed == "5000" ? 0x0003 : 0x0002;
  d.bcd_device = 0x0601;
  d.manufacturer = "Linux 6.1.0 xhci-hcd";
  d.product = "xHCI Host Controller";
  d.serial = "0000:00:14.0";
  d.interfaces = {hub_interface()};
  return d;
}

// The port is given counted from 1 but listed from 0, so port 1 prints as Port=00. Level and
// parent keep their defaults of 1, which places the hub directly on the root hub.
UsbListDevice usb_hub(int bus, int port, int dev, const std::string& product) {
  UsbListDevice d;
  d.bus = bus;
  d.port = port - 1;
  d.dev = dev;
  d.max_children = 4;
  d.cls = 0x09;
  d.cls_name = "hub  ";
  d.vendor = 0x05e3;
  d.product_id = 0x0610;
  d.bcd_device = 0x9226;
  d.manufacturer = "HubCo";
  d.product = product;
  d.interfaces = {hub_interface()};
  return d;
}

std::string usb_list_block(const UsbListDevice& d) {
  std::string b = "\n";
  // "%2.2d" pads with a zero, so bus 1 prints as 01, whereas "%3d" pads the device number with
  // blanks.
  b += printf_string("T:  Bus=%2.2d Lev=%2.2d Prnt=%2.2d Port=%2.2d Cnt=%2.2d Dev#=%3d Spd=%-4s MxCh=%2d\n", d.bus,
                     d.level, d.parent, d.port, d.count, d.dev, d.speed.c_str(), d.max_children);
  if (d.level == 0) b += printf_string("B:  Alloc=%3d/%3d us (%2d%%), #Int=%3d, #Iso=%3d\n", 0, 800, 0, 0, 0);
  // The release is split by bytes: 0x0310 prints as " 3.10", with a leading blank because the
  // major part is two wide.
  b += printf_string("D:  Ver=%s Cls=%02x(%-5s) Sub=%02x Prot=%02x MxPS=%2d #Cfgs=%3d\n", bcd_text(d.bcd_usb).c_str(),
                     d.cls, d.cls_name.c_str(), 0, d.cls == 0x09 ? 1 : 0, 64, 1);
  b += printf_string("P:  Vendor=%04x ProdID=%04x Rev=%s\n", d.vendor, d.product_id, bcd_text(d.bcd_device).c_str());
  // The limit of 100 characters keeps the line within printf_string's buffer. A device without the
  // string gets no line at all.
  if (d.manufacturer) b += printf_string("S:  Manufacturer=%.100s\n", d.manufacturer->c_str());
  if (d.product) b += printf_string("S:  Product=%.100s\n", d.product->c_str());
  if (d.serial) b += printf_string("S:  SerialNumber=%.100s\n", d.serial->c_str());
  b += printf_string("C:* #Ifs=%2d Cfg#=%2d Atr=%02x MxPwr=%3dmA\n", static_cast<int>(d.interfaces.size()), 1, 0xc0, 0);
  for (const auto& i : d.interfaces) {
    // This count has to match the number of E: lines printed below: two for storage, one for other
    // classes.
    const int endpoints = i.cls == 0x08 ? 2 : 1;
    b += printf_string("I:%c If#=%2d Alt=%2d #EPs=%2d Cls=%02x(%-5s) Sub=%02x Prot=%02x Driver=%s\n",
                       i.active ? '*' : ' ', i.number, 0, endpoints, i.cls, i.cls_name.c_str(), i.sub, i.prot,
                       i.driver.c_str());
    if (i.cls == 0x08) {
      b += "E:  Ad=81(I) Atr=02(Bulk) MxPS= 512 Ivl=0ms\n";
      b += "E:  Ad=02(O) Atr=02(Bulk) MxPS= 512 Ivl=0ms\n";
    } else {
      b += "E:  Ad=81(I) Atr=03(Int.) MxPS=   4 Ivl=256ms\n";
    }
  }
  return b;
}

void write_usb_list(const Fixture& fx, const std::vector<UsbListDevice>& devices, const char* at) {
  std::string text;
  for (const auto& d : devices) text += usb_list_block(d);
  fx.write(at, text);
}

// Call this once per host number: a second call finds the "device" link in place and throws.
void attach(const Fixture& fx, const UsbDisk& disk) {
  if (disk.per_host_file)
    write_host_file(fx, disk.host,
                    {disk.manufacturer.value_or("Unknown"), disk.product.value_or("Unknown"), disk.serial.value_or("None")});
  // The host stays at -1 here, because add_sysfs_usb_device could place LUN 0 only. The loop below
  // creates the directories for all LUNs.
  SysfsUsbDevice dev;
  dev.bus = disk.bus;
  dev.ports = disk.ports;
  dev.devnum = std::to_string(disk.dev);
  dev.speed = disk.speed;
  dev.version = bcd_text(disk.bcd_usb);
  dev.product = disk.product;
  dev.manufacturer = disk.manufacturer;
  dev.serial = disk.serial;
  dev.id_product = printf_string("%04x", disk.product_id);
  add_sysfs_usb_device(fx, dev);
  // The SCSI host lives under the device's first interface; the class
  // directory links to it, as the kernel's does.
  const std::string name = device_name(disk.bus, disk.ports);
  const std::string host_dir = sysfs_usb_dir(disk.bus, disk.ports) + "/" + name + ":1.0/host" + std::to_string(disk.host);
  // The index in luns is the LUN number. An empty list creates no host directory, and the link
  // made below then leads nowhere.
  for (std::size_t lun = 0; lun < disk.luns.size(); ++lun)
    fx.mkdir(sysfs_usb_dir(disk.bus, disk.ports) + "/" + name + ":1.0/" + lun_dir(disk.host, static_cast<int>(lun)) +
             "/block/" + disk.luns[lun]);
  fx.mkdir("/sys/class/scsi_host/host" + std::to_string(disk.host));
  // The three steps up lead from host<h> to /sys, and substr(4) drops "/sys" from the target.
  // Being relative, the link stays inside the fixture's root.
  fx.symlink("../../.." + host_dir.substr(4), "/sys/class/scsi_host/host" + std::to_string(disk.host) + "/device");
  if (disk.driver) fx.write("/sys/class/scsi_host/host" + std::to_string(disk.host) + "/proc_name", *disk.driver + "\n");
  if (disk.interface_class)
    fx.write(sysfs_usb_dir(disk.bus, disk.ports) + "/" + name + ":1.0/bInterfaceClass", *disk.interface_class + "\n");
}

UsbListDevice list_entry(const UsbDisk& disk) {
  UsbListDevice d;
  d.bus = disk.bus;
  // Each dot stands for one hub in between: "2" is level 1 and "1.3" is level 2.
  d.level = 1 + static_cast<int>(std::count(disk.ports.begin(), disk.ports.end(), '.'));
  d.parent = disk.parent_dev;
  d.port = last_port(disk.ports) - 1;
  d.dev = disk.dev;
  d.speed = disk.speed;
  d.bcd_usb = disk.bcd_usb;
  d.vendor = disk.vendor;
  d.product_id = disk.product_id;
  d.bcd_device = disk.bcd_device;
  d.manufacturer = disk.manufacturer;
  d.product = disk.product;
  d.serial = disk.serial;
  d.interfaces = {UsbInterface{}};
  return d;
}

}  // namespace quarn::test

namespace quarn::test {

ThreeDisks three_disks() {
  ThreeDisks d;
  d.behind_hub.ports = "1.3";
  // Must equal the device number that lay_out gives the hub on bus 1.
  d.behind_hub.parent_dev = 2;
  d.behind_hub.dev = 3;
  d.behind_hub.vendor = 0x3a11;
  d.behind_hub.product_id = 0x0a21;
  d.behind_hub.bcd_device = 0x1012;
  d.behind_hub.manufacturer = "ACME";
  d.behind_hub.product = "Portable Drive";
  d.behind_hub.serial = "WX41A12345";
  d.behind_hub.host = 4;
  d.behind_hub.luns = {"sdb"};

  d.enclosure.ports = "2";
  d.enclosure.dev = 4;
  d.enclosure.vendor = kHouseVendorId;
  d.enclosure.product_id = kDualDiskProductId;
  d.enclosure.bcd_device = 0x0100;
  d.enclosure.manufacturer = "House";
  d.enclosure.product = "Dual Drive";
  d.enclosure.serial = "4E415331";
  d.enclosure.host = 5;
  d.enclosure.luns = {"sdc", "sdd"};

  d.usb3.bus = 2;
  d.usb3.ports = "1";
  // Device numbers count per bus, so this 2 does not collide with the hub on bus 1.
  d.usb3.dev = 2;
  d.usb3.speed = "5000";
  d.usb3.bcd_usb = 0x0310;
  d.usb3.vendor = 0x4b22;
  d.usb3.product_id = 0x3105;
  d.usb3.bcd_device = 0x0204;
  d.usb3.manufacturer = "Globex";
  d.usb3.product = "SuperSpeed Disk";
  d.usb3.serial = "S3DISK0001";
  d.usb3.host = 6;
  d.usb3.per_host_file = false;
  d.usb3.luns = {"sde"};
  return d;
}

void lay_out(const Fixture& fx, const ThreeDisks& d) {
  for (const auto& disk : {d.behind_hub, d.enclosure, d.usb3}) attach(fx, disk);
  // attach has already created 1-1 as the parent of 1-1.3; this fills in its attributes. The
  // default devnum "2" agrees with the hub's entry in the list below.
  SysfsUsbDevice hub;
  hub.ports = "1";
  hub.product = "USB2.0 Hub";
  add_sysfs_usb_device(fx, hub);
  for (int h = 0; h < 4; ++h) add_scsi_host(fx, h);
  // Every hub comes before the devices behind it, and each bus starts with its root hub.
  write_usb_list(fx, {usb_root_hub(1, 4), usb_hub(1, 1, 2), list_entry(d.behind_hub), list_entry(d.enclosure),
                      usb_root_hub(2, 4, "5000"), list_entry(d.usb3)});
}

}  // namespace quarn::test
