#include "bench_appliance.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

#include "support/appliance.h"
#include "build/maker_ids.h"

namespace fs = std::filesystem;

namespace quarn::bench {
namespace {

namespace qt = quarn::test;

constexpr int kFirstHost = 4;
// Disks alternate between the controller's USB 2 bus and its USB 3 bus.
constexpr int kBuses = 2;
constexpr unsigned kOtherVendor = 0x3a11;
constexpr unsigned kOtherProduct = 0x0a21;
constexpr unsigned kHouseProduct = 0x1001;
static_assert(kHouseProduct != quarn::kDualDiskProductId, "a house drive here is a single disk");
constexpr uint64_t kDiskBlocks = 1953514584;  // a 2 TB drive
constexpr int kMajor = 8;
constexpr int kExtendedMajor = 259;  // sd partitions past the 15th
constexpr int kMinorsPerDisk = 16;

std::string fmt(const char* f, auto... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, f, args...);
  return buf;
}

// The appliance's own disk: it is in the partition list and the mount table,
// but never a USB disk.
const std::vector<qt::PartitionRow> kInternalRows = {
    {kMajor, 0, 250059096, "sda"}, {kMajor, 1, 524288, "sda1"}, {kMajor, 2, 249533440, "sda2"}};

}  // namespace

BenchAppliance::BenchAppliance(Layout layout, const std::string& stand_in_tool, const std::string& real_blkid)
    : layout_(layout), real_blkid_(real_blkid) {
  const char* path = std::getenv("PATH");
  path_ = path ? path : "";
  for (const char* tool : {"blkid", "kerrow", "sdparm"}) {
    const fs::path to = fs::path(fx_.bin_dir()) / tool;
    if (real_blkid_.size() > 0 && std::string(tool) == "blkid") {
      fs::create_symlink(real_blkid_, to);
      continue;
    }
    fs::copy_file(stand_in_tool, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  }
  build();
  if (real_blkid_.size() > 0) make_images();
}

void BenchAppliance::activate() const {
  ::setenv("QUARN_SYSROOT", fx_.root().c_str(), 1);
  ::setenv("PATH", path_.c_str(), 1);
  if (real_blkid()) {
    ::setenv("BLKID_FILE", (fx_.root() + "/blkid.tab").c_str(), 1);
  } else {
    ::unsetenv("BLKID_FILE");
  }
}

// One FAT image labelled as the stand-in's partitions are, linked at every
// partition's device path: blkid probes each path as its own device.
void BenchAppliance::make_images() const {
  const std::string image = fx_.host_path("/media.img");
  const std::string make = "mkfs.vfat -C -n MEDIA " + image + " 1024 >/dev/null";
  if (std::system(make.c_str()) != 0) throw std::runtime_error("cannot make a FAT image: " + make);
  fx_.mkdir("/dev");
  for (const BenchDisk& d : disks_)
    for (const std::string& part : d.partitions) fs::create_hard_link(image, fx_.host_path("/dev/" + part));
}

void BenchAppliance::build() {
  std::vector<qt::PartitionRow> rows = kInternalRows;
  std::string shares;
  std::string mtab =
      "rootfs / rootfs rw 0 0\n/dev/root / ext4 rw,relatime 0 0\nproc /proc proc rw 0 0\n"
      "sysfs /sys sysfs rw 0 0\ntmpfs /tmp tmpfs rw 0 0\n/dev/sda2 /mnt/HD ext4 rw,noatime 0 0\n";
  for (int h = 0; h < kFirstHost; ++h) qt::add_scsi_host(fx_, h);

  std::vector<qt::UsbListDevice> bus_devices[kBuses];
  for (int i = 0; i < layout_.disks; ++i) {
    BenchDisk d;
    d.dev = std::string("sd") + static_cast<char>('b' + i);
    d.host = kFirstHost + i;
    d.bus = 1 + i % kBuses;
    const int port = 1 + i / kBuses;
    d.usb_dir = qt::sysfs_usb_dir(d.bus, std::to_string(port));
    d.house_drive = i % 2 == 0;
    d.has_security = i % 4 != 3;  // the stand-in kerrow's rule, by the disk's letter

    qt::UsbDisk disk;
    disk.bus = d.bus;
    disk.ports = std::to_string(port);
    disk.dev = port + 1;
    if (d.bus == 2) {
      disk.speed = "5000";
      disk.bcd_usb = 0x0300;
    }
    disk.vendor = d.house_drive ? quarn::kHouseVendorId : kOtherVendor;
    disk.product_id = d.house_drive ? kHouseProduct : kOtherProduct;
    disk.manufacturer = d.house_drive ? "House" : "ACME";
    disk.product = d.house_drive ? "My Book" : "Portable Drive";
    disk.serial = fmt("WX%02dB%07d", i, 4711 + i);
    disk.host = d.host;
    disk.luns = {d.dev};
    qt::attach(fx_, disk);
    bus_devices[d.bus - 1].push_back(qt::list_entry(disk));

    rows.push_back({kMajor, i * kMinorsPerDisk + kMinorsPerDisk, kDiskBlocks, d.dev});
    const uint64_t part_blocks = kDiskBlocks / static_cast<uint64_t>(layout_.partitions + 1);
    const char letter = static_cast<char>('A' + i);
    for (int p = 1; p <= layout_.partitions; ++p) {
      const std::string part = d.dev + std::to_string(p);
      const bool extended = p >= kMinorsPerDisk;
      rows.push_back({extended ? kExtendedMajor : kMajor,
                      extended ? i * kMinorsPerDisk + p : (i + 1) * kMinorsPerDisk + p, part_blocks, part});
      // Mount names: "USB", the disk's port, '_', the kernel name past "sd".
      const std::string mount = fmt("USB%d_%s", port, part.c_str() + 2);
      const std::string dir = "/mnt/USB/" + mount;
      shares += fmt("Share%c-%d = %s\n", letter, p, mount.c_str());
      mtab += fmt("/dev/%s %s vfat rw,relatime,uid=0,gid=0 0 0\n", part.c_str(), dir.c_str());
      fx_.mkdir(dir);
      d.partitions.push_back(part);
      d.mount_dirs.push_back(dir);
    }
    disks_.push_back(d);
  }
  // Each bus's root hub, then the devices on it, as the kernel lists them.
  std::vector<qt::UsbListDevice> usb_list = {qt::usb_root_hub(1, 8)};
  usb_list.insert(usb_list.end(), bus_devices[0].begin(), bus_devices[0].end());
  usb_list.push_back(qt::usb_root_hub(2, 8, "5000"));
  usb_list.insert(usb_list.end(), bus_devices[1].begin(), bus_devices[1].end());
  qt::write_usb_list(fx_, usb_list);
  qt::write_partitions(fx_, rows);
  fx_.write("/etc/shared_name", shares);
  fx_.write("/etc/mtab", mtab);
  // Remembered passwords of disks that are not attached now.
  fx_.write("/etc/usb_unlocking_passwd.conf", "ZZ00A0000001 : 1 : c2VjcmV0\nZZ00A0000002 : 0 : aHVudGVyMg==\n", 0600);
}

std::vector<ToolCall> BenchAppliance::expected_calls() const {
  const std::string dev = fx_.root() + "/dev/";
  std::vector<ToolCall> calls;
  ToolCall blkid = {"blkid", "-c", "/dev/null"};
  for (const BenchDisk& d : disks_) {
    for (const std::string& part : d.partitions) blkid.push_back(dev + part);
  }
  if (blkid.size() > 3) calls.push_back(blkid);
  for (const BenchDisk& d : disks_) {
    calls.push_back({"kerrow", "status", dev + d.dev});
    if (d.has_security) calls.push_back({"kerrow", "gethint", dev + d.dev});
  }
  for (const BenchDisk& d : disks_) {
    if (d.house_drive) calls.push_back({"sdparm", "-g", "SCT", dev + d.dev});
  }
  return calls;
}

std::vector<ToolCall> BenchAppliance::per_partition_blkid_calls(bool cached) const {
  const std::string dev = fx_.root() + "/dev/";
  std::vector<ToolCall> calls;
  for (const BenchDisk& d : disks_) {
    for (const std::string& part : d.partitions) {
      ToolCall label = {"blkid", "-s", "LABEL", dev + part};
      ToolCall type = {"blkid", dev + part};
      if (!cached) {
        label.insert(label.begin() + 1, {"-c", "/dev/null"});
        type.insert(type.begin() + 1, {"-c", "/dev/null"});
      }
      calls.push_back(label);
      calls.push_back(type);
    }
  }
  return calls;
}

std::vector<std::string> BenchAppliance::floor_files() const {
  std::vector<std::string> files = {"/proc/bus/usb/devices", "/proc/partitions", "/etc/shared_name",
                                    "/etc/usb_unlocking_passwd.conf", "/etc/mtab"};
  for (const BenchDisk& d : disks_) {
    files.push_back("/proc/scsi/usb-storage/" + std::to_string(d.host));
    for (const char* attr : {"product", "busnum", "devnum"}) files.push_back(d.usb_dir + "/" + attr);
  }
  return files;
}

std::vector<std::string> BenchAppliance::floor_dirs() const {
  std::vector<std::string> dirs;
  for (const BenchDisk& d : disks_)
    dirs.push_back(fmt("/sys/class/scsi_host/host%d/device/target%d:0:0/%d:0:0:0/block", d.host, d.host, d.host));
  return dirs;
}

}  // namespace quarn::bench
