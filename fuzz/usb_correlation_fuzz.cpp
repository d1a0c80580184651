// The USB device list as the correlation reads it, over a fixed table of
// host-scan records: twins with one product, a serial-only match, the maker's
// two-disk enclosure (whose second disk the scratch root provides) and a
// record with no text at all. The list is the fuzz input, written where the
// library reads it.
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "quarn.h"
#include "build/maker_ids.h"
#include "text/field.h"

using quarn::fuzz::ScratchRoot;
using quarn::fuzz::terminated;

namespace {

struct Seed {
  const char* manufacturer;
  const char* product;
  const char* serial;
  const char* dev;
  int host;
};

constexpr Seed kTable[] = {
    {"ACME", "USB_HARDDRIVE", "WX41A12345", "sdb", 4},
    {"ACME", "USB_HARDDRIVE", "WX41A67890", "sdc", 5},
    {"House", "Dual_Drive", "NAS1", "sde", 6},
    {"Globex", "Portable", "", "sdg", 7},
    {"", "", "", "sdh", 8},
};
constexpr int kSeeded = static_cast<int>(sizeof kTable / sizeof kTable[0]);

void seed_table() {
  std::memset(stor_info, 0, sizeof stor_info);
  std::memset(&special_stor_info, 0, sizeof special_stor_info);
  for (int i = 0; i < kSeeded; ++i) {
    DeviceRecord& r = stor_info[i];
    std::strcpy(r.manufacturer, kTable[i].manufacturer);
    std::strcpy(r.product, kTable[i].product);
    std::strcpy(r.serial_num, kTable[i].serial);
    std::strcpy(r.map_dev, kTable[i].dev);
    r.host_no = kTable[i].host;
  }
}

void check_record(const DeviceRecord& r) {
  FUZZ_CHECK(terminated(r.manufacturer) && terminated(r.product) && terminated(r.map_dev) &&
             terminated(r.serial_num) && terminated(r.fw_ver) && terminated(r.usb_version) &&
             terminated(r.usb_speed) && terminated(r.is_connected) && terminated(r.str_size));
  const std::string_view connected = quarn::text::field_text(r.is_connected);
  FUZZ_CHECK(connected.empty() || connected == "true");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const ScratchRoot& root = ScratchRoot::get();
  // Unit 1 of the enclosure's host, for the second-disk step.
  std::string dir = root.host("/sys/class/scsi_host/host6");
  for (const char* part : {"/device", "/target6:0:0", "/6:0:0:1", "/block", "/sdf"}) {
    dir += part;
    ::mkdir(dir.c_str(), 0755);
  }
  const std::string partitions = "major minor  #blocks  name\n\n   8       80  976762584 sdf\n";
  root.write("/proc/partitions", reinterpret_cast<const uint8_t*>(partitions.data()), partitions.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const ScratchRoot& root = ScratchRoot::get();
  root.write("/proc/bus/usb/devices", data, size);
  // The manufacturing switch leaves the enclosure alone; a list's last byte
  // is normally a line feed, so the switch is off for real lists.
  const bool mfg = size > 0 && (data[size - 1] & 0x80) != 0;
  if (mfg)
    root.write("/tmp/mfg_mode", data, 0);
  else
    root.remove("/tmp/mfg_mode");

  seed_table();
  FUZZ_CHECK(LIB_Scan_Proc_USB_Storage_Info() == 0);

  int second_disks = 0;
  for (int i = 0; i < MAX_USB_DEVICES; ++i) {
    const DeviceRecord& r = stor_info[i];
    check_record(r);
    if (i < kSeeded) {
      // Only the host scan writes these; the correlation reads them.
      FUZZ_CHECK(std::strcmp(r.manufacturer, kTable[i].manufacturer) == 0);
      FUZZ_CHECK(std::strcmp(r.serial_num, kTable[i].serial) == 0);
      FUZZ_CHECK(std::strcmp(r.map_dev, kTable[i].dev) == 0);
    }
    if (r.second_disk) {
      ++second_disks;
      FUZZ_CHECK(!mfg && i >= kSeeded);
      FUZZ_CHECK(r.vendor_id == quarn::kHouseVendorId && r.product_id == quarn::kDualDiskProductId);
      FUZZ_CHECK(std::strcmp(r.map_dev, "sdf") == 0 && r.total_size == 976762584);
    }
  }
  // One enclosure host, one unit 1: never listed twice.
  FUZZ_CHECK(second_disks <= 1);
  check_record(special_stor_info);
  return 0;
}
