#include "discovery/host_sysfs.h"

#include <optional>

#include "platform/files.h"
#include "text/field.h"
#include "text/scan_format.h"

namespace quarn::discovery {
namespace {

constexpr std::size_t kHostPathLen = 128;
// Longer than any driver name: a longer first line names no USB driver.
constexpr std::size_t kProcNameLen = 32;

struct Attribute {
  const char* name;
  const char* fallback;  // what the per-host file prints for a missing string
};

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

// The first line of a file, its end cleaned; nullopt when it cannot be opened.
template <std::size_t N>
std::optional<std::string_view> read_cleaned_line(const char* path, char (&line)[N]) {
  const auto text = platform::read_first_line(path, line);
  if (!text) return std::nullopt;
  return text::trim_line_end(*text);
}

}  // namespace

bool usb_storage_driver(std::string_view proc_name) { return proc_name == "uas" || proc_name == "usb-storage"; }

bool sysfs_usb_storage_host(int host) {
  char path[kHostPathLen];
  if (!text::format_into(path, "/sys/class/scsi_host/host%d/proc_name", host)) return false;
  char name[kProcNameLen];
  const auto driver = read_cleaned_line(path, name);
  return driver && usb_storage_driver(*driver);
}

HostFileLine sysfs_host_value(int host, HostKey key, char (&line)[kHostFileLineLen]) {
  const Attribute attr = attribute_of(key);
  if (!attr.name) return {};
  // The class entry's device is the SCSI host; its parent is the USB
  // interface, and the interface's parent the USB device.
  char path[kHostPathLen];
  const auto value = text::format_into(path, "/sys/class/scsi_host/host%d/device/../../%s", host, attr.name)
                         ? read_cleaned_line(path, line)
                         : std::nullopt;
  if (!value) return {key, attr.fallback};
  return {key, text::slice(*value, 0, kHostValueLen - 1)};
}

}  // namespace quarn::discovery
