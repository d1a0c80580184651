// A USB storage host without a per-host file, read from sysfs, against the
// same texts given in a per-host file: whatever the device's strings hold,
// both give the same record. The input's first three lines are the
// manufacturer, product and serial strings (a line the input does not reach
// is a string the device does not have); the scratch root holds host 4 on
// the UAS driver.
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "quarn.h"

using quarn::fuzz::ScratchRoot;

namespace {

constexpr char kUsbDevice[] = "/sys/devices/usb1/1-1";
constexpr const char* kAttributes[] = {"manufacturer", "product", "serial"};
constexpr const char* kKeys[] = {"       Vendor: ", "      Product: ", "Serial Number: "};
constexpr const char* kFallbacks[] = {"Unknown", "Unknown", "None"};

void scan(DeviceRecord& out) {
  std::memset(stor_info, 0, sizeof stor_info);
  LIB_Scan_Proc_SCSI_USB();
  out = stor_info[0];
}

void write_text(const ScratchRoot& root, const std::string& abs, const std::string& text) {
  root.write(abs, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const ScratchRoot& root = ScratchRoot::get();
  std::string dir = root.host("/sys");
  for (const char* part : {"/devices", "/usb1", "/1-1", "/1-1:1.0", "/host4"}) {
    dir += part;
    ::mkdir(dir.c_str(), 0755);
  }
  ::mkdir(root.host("/sys/class/scsi_host/host4").c_str(), 0755);
  if (::symlink("../../../devices/usb1/1-1/1-1:1.0/host4", root.host("/sys/class/scsi_host/host4/device").c_str()) != 0)
    std::abort();
  write_text(root, "/sys/class/scsi_host/host4/proc_name", "uas\n");
  ::mkdir(root.host("/proc/scsi/usb-storage").c_str(), 0755);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const ScratchRoot& root = ScratchRoot::get();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // A per-host file's value ends at its line and at a NUL, as the reader's
  // view does; past a thousand characters its line would arrive in pieces.
  if (input.find('\0') != std::string_view::npos || size > 900) return 0;
  std::string host_file = "   Host scsi4: uas\n";
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::string attr = std::string(kUsbDevice) + "/" + kAttributes[i];
    if (start >= input.size()) {
      root.remove(attr);
      host_file += std::string(kKeys[i]) + kFallbacks[i] + "\n";
      continue;
    }
    const std::size_t end = input.find('\n', start);
    const std::string line(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    write_text(root, attr, line + "\n");
    host_file += std::string(kKeys[i]) + line + "\n";
    start = end == std::string_view::npos ? input.size() : end + 1;
  }
  DeviceRecord from_sysfs, from_file;
  root.remove("/proc/scsi/usb-storage/4");
  scan(from_sysfs);
  write_text(root, "/proc/scsi/usb-storage/4", host_file);
  scan(from_file);
  FUZZ_CHECK(from_sysfs.host_no == 4 && from_file.host_no == 4);
  FUZZ_CHECK(std::memcmp(&from_sysfs, &from_file, sizeof from_file) == 0);
  return 0;
}
