// The third stage of discovery: the USB device tree of one bus, root port by
// root port and one level behind a hub, gives block devices and sizes to the
// records that are still without one (a disk whose SCSI directory was not
// populated when the host scan ran, and the device placed in a free record).
#include "discovery/partition_sizes.h"
#include <cstdio>

#include "discovery/block_dir.h"
#include "discovery/disk_size.h"
#include "text/scan_format.h"
#include "platform/attributes.h"
#include "platform/dir.h"
#include "platform/files.h"
#include "platform/system.h"
#include "table/table.h"
#include "text/field.h"
#include "trace/trace.h"

namespace {

namespace dc = quarn::discovery;
namespace pf = quarn::platform;
using quarn::text::format_into;

constexpr int kRootPorts = 13;
constexpr int kHubPorts = 16;
constexpr int kMaxWaits = 10;
constexpr unsigned kBlockSettleMicroseconds = 100;
constexpr std::size_t kRootDirLen = 128;
constexpr std::size_t kWalkPathLen = 256;
constexpr std::size_t kAttrLineLen = 128;
constexpr char kUnknown[] = "unknow";

// One device directory of the tree and the name the kernel gave it (2-1, 1-1.3).
struct UsbDeviceDir {
  char path[kWalkPathLen];
  char name[kWalkPathLen];
};

bool attr_path(char (&out)[kWalkPathLen], const UsbDeviceDir& dev, const char* attr) {
  return format_into(out, "%s/%s", dev.path, attr);
}

// The first line of an attribute, its end cleaned; nullopt when it is missing
// or cannot be read.
std::optional<std::string_view> read_attr(const UsbDeviceDir& dev, const char* attr,
                                          char (&line)[kAttrLineLen]) {
  char path[kWalkPathLen];
  if (!attr_path(path, dev, attr)) return std::nullopt;
  const pf::AttrLine value = pf::read_attr_line(path, line);
  if (!value.ok()) return std::nullopt;
  return value.text;
}

// A bus or device number that cannot be read is no number: taking the one
// read before, or 0, would put this device's facts into another's record.
std::optional<int> read_number(const UsbDeviceDir& dev, const char* attr) {
  char path[kWalkPathLen];
  if (!attr_path(path, dev, attr)) return std::nullopt;
  const auto value = pf::read_attr_decimal(path).value;
  if (!value || *value <= 0) return std::nullopt;
  return *value;
}

// Speed or version text; "unknow" when it cannot be read or reads empty.
// True when the attribute could be read, and a trace line is due.
template <std::size_t N>
bool store_link_text(char (&field)[N], const UsbDeviceDir& dev, const char* attr) {
  char line[kAttrLineLen];
  const auto text = read_attr(dev, attr, line);
  quarn::text::copy_into(field, text && !text->empty() ? *text : std::string_view(kUnknown));
  return text.has_value();
}

void map_block_device(DeviceRecord& record, const UsbDeviceDir& dev) {
  char iface[kWalkPathLen];
  if (!format_into(iface, "%s/%s:1.0", dev.path, dev.name)) return;
  char block[kWalkPathLen];
  const auto host = dc::find_block_host(iface, block);
  if (!host) return;
  pf::pause_microseconds(kBlockSettleMicroseconds);
  char line[kAttrLineLen] = "";
  pf::first_entry(block, line);
  char name[QUARN_DEV_NAME_LEN];
  // A name cut to the field is another device's, which the tools would then
  // probe for this disk.
  const std::string_view listed = quarn::text::trim_line_end(quarn::text::field_text(line));
  if (!quarn::text::copy_whole(name, listed)) {
    QUARN_TRACE("host%d device name %.*s does not fit\n", *host, static_cast<int>(listed.size()), listed.data());
    return;
  }
  QUARN_TRACE("host%d Map device %s\n", *host, name);
  dc::store_block_device(record, name);
}

// Speed, version, block device and size for the record of one device, when
// that record is still without a block device.
void complete_device(const UsbDeviceDir& dev) {
  const auto bus = read_number(dev, "busnum");
  if (!bus) return;
  QUARN_TRACE("bus_num=%d\n", *bus);
  const auto devnum = read_number(dev, "devnum");
  if (!devnum) return;
  QUARN_TRACE("devnum=%d\n", *devnum);
  const int i = Get_USB_Index(*bus, *devnum);
  if (!quarn::valid_index(i) || quarn::has_disk(stor_info[i])) return;
  DeviceRecord& record = stor_info[i];
  if (store_link_text(record.usb_speed, dev, "speed")) QUARN_TRACE("usb_speed=%s\n", record.usb_speed);
  // Only the end is cleaned: the kernel's leading blank (" 2.00") stays.
  if (store_link_text(record.usb_version, dev, "version")) QUARN_TRACE("usb_version=%s\n", record.usb_version);
  map_block_device(record, dev);
}

enum class PortKind { absent, storage, hub, not_ready };

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Card readers and docks call themselves "HUB-Reader" and the like; any
// spelling counts.
bool names_a_hub(std::string_view product) {
  for (std::size_t i = 0; i + 3 <= product.size(); ++i) {
    if (ascii_lower(product[i]) == 'h' && ascii_lower(product[i + 1]) == 'u' && ascii_lower(product[i + 2]) == 'b')
      return true;
  }
  return false;
}

PortKind classify(const UsbDeviceDir& dev) {
  if (!pf::exists(dev.path)) return PortKind::absent;
  char path[kWalkPathLen];
  if (attr_path(path, dev, "product") && pf::exists(path)) {
    char line[kAttrLineLen];
    const auto product = pf::read_first_line(path, line);
    return product && names_a_hub(*product) ? PortKind::hub : PortKind::storage;
  }
  QUARN_TRACE("No Product Name\n");
  if (attr_path(path, dev, "idProduct") && pf::exists(path)) return PortKind::storage;
  return PortKind::not_ready;
}

bool root_port_dir(UsbDeviceDir& dev, const char* root, int bus, int port) {
  return format_into(dev.name, "%d-%d", bus, port) && format_into(dev.path, "%s/%s", root, dev.name);
}

bool hub_port_dir(UsbDeviceDir& dev, const UsbDeviceDir& hub, int port) {
  return format_into(dev.name, "%s.%d", hub.name, port) && format_into(dev.path, "%s/%s", hub.path, dev.name);
}

void walk_hub(const UsbDeviceDir& hub) {
  QUARN_TRACE("** find hub **\n");
  for (int q = 1; q <= kHubPorts; ++q) {
    UsbDeviceDir dev;
    if (!hub_port_dir(dev, hub, q) || !pf::exists(dev.path)) continue;
    complete_device(dev);
  }
}

// Not yet set up by the kernel: told on the console whatever the trace says,
// and shown as it happens.
void wait_for_device() {
  std::fputs("wait usb ready\n", stdout);
  std::fflush(stdout);
  pf::pause_seconds(1);
}

}  // namespace

extern "C" {

int LIB_Scan_Sys_USB_Storage_Info(int bus) {
  const quarn::discovery::SizeScope sizes;
  QUARN_TRACE("=====> LIB_Scan_Sys_USB_Storage_Info\n");
  char root[kRootDirLen];
  if (!format_into(root, "/sys/bus/usb/devices/usb%d", bus)) return 0;
  int waits = 0;
  for (int p = 1; p <= kRootPorts; ++p) {
    UsbDeviceDir dev;
    if (!root_port_dir(dev, root, bus, p)) continue;
    switch (classify(dev)) {
      case PortKind::absent:
        break;
      case PortKind::storage:
        QUARN_TRACE("** find usb storage %d **\n", p);
        complete_device(dev);
        break;
      case PortKind::hub:
        walk_hub(dev);
        break;
      case PortKind::not_ready:
        wait_for_device();
        if (++waits == kMaxWaits) return 0;
        p = 0;  // a new pass from the first root port
        break;
    }
  }
  return 0;
}

}  // extern "C"
