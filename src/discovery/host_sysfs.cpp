#include "discovery/host_sysfs.h"

#include "platform/attributes.h"
#include "platform/scsi_paths.h"
#include "quarn.h"
#include "text/field.h"

namespace quarn::discovery {
namespace {

constexpr std::size_t kHostPathLen = 128;
// Longer than any driver name: a longer first line names no USB driver.
constexpr std::size_t kProcNameLen = 32;

struct Attribute {
  const char* name;
  const char* fallback;  // what the per-host file prints for a missing string
};

// <class>/host<h>/<under><name>: every attribute a host is judged or
// described by.
bool host_attr_path(char (&path)[kHostPathLen], int host, const char* under, const char* name = "") {
  const std::string_view hosts = platform::kScsiHostClass;
  return text::format_into(path, "%.*s/host%d/%s%s", static_cast<int>(hosts.size()), hosts.data(), host, under, name);
}

Attribute attribute_of(HostKey key) {
  switch (key) {
    case HostKey::vendor:
      return {"manufacturer", "Unknown"};
    case HostKey::product:
      return {"product", "Unknown"};
    case HostKey::serial:
      return {"serial", "None"};
    case HostKey::none:
      break;
  }
  return {nullptr, ""};
}

bool on_mass_storage_interface(int host) {
  // The class entry's device is the SCSI host; its parent is the interface.
  char path[kHostPathLen];
  if (!host_attr_path(path, host, "device/../bInterfaceClass")) return false;
  char value[kProcNameLen];
  const platform::AttrLine iclass = platform::read_attr_line(path, value);
  return iclass.ok() && iclass.text == "08";
}

}  // namespace

bool usb_storage_driver(std::string_view proc_name) { return proc_name == "uas" || proc_name == "usb-storage"; }

bool sysfs_usb_storage_host(int host) {
  char path[kHostPathLen];
  if (!host_attr_path(path, host, "proc_name")) return false;
  char name[kProcNameLen];
  const platform::AttrLine driver = platform::read_attr_line(path, name);
  return (driver.ok() && usb_storage_driver(driver.text)) || on_mass_storage_interface(host);
}

HostFileLine sysfs_host_value(int host, HostKey key, char (&line)[kHostFileLineLen]) {
  const Attribute attr = attribute_of(key);
  if (!attr.name) return {};
  // The class entry's device is the SCSI host; its parent is the USB
  // interface, and the interface's parent the USB device.
  char path[kHostPathLen];
  if (!host_attr_path(path, host, "device/../../", attr.name)) return {key, attr.fallback};
  const platform::AttrLine value = platform::read_attr_line(path, line);
  if (!value.ok()) return {key, attr.fallback};
  return {key, text::slice(value.text, 0, kHostValueLen - 1)};
}

}  // namespace quarn::discovery
