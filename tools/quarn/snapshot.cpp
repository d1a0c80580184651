// quarn snapshot: captures the files the library reads, from the running
// system, into a tree that `--root DIR` replays.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/utsname.h>

#include "capture.h"
#include "manifest.h"
#include "tool_answers.h"
#include "command_options.h"
#include "commands.h"
#include "environment.h"
#include "errors.h"
#include "options.h"

namespace quarn::cli {
namespace {
namespace fs = std::filesystem;

// The ranges the device tree walk looks at.
constexpr int kRootPorts = 13;
constexpr int kHubPorts = 16;
// The host scan and the two-disk enclosure list logical units 0 and 1.
constexpr int kLuns = 2;

constexpr const char* kUsbList = "/proc/bus/usb/devices";
constexpr const char* kDebugUsbList = "/sys/kernel/debug/usb/devices";
constexpr const char* kUsbDevices = "/sys/bus/usb/devices";
constexpr const char* kScsiHosts = "/sys/class/scsi_host";
constexpr const char* kUsbStorage = "/proc/scsi/usb-storage";
constexpr const char* kShareList = "/etc/shared_name";
constexpr const char* kMountBase = "/mnt/USB/";
// The attributes of a USB device that the device tree walk reads.
constexpr const char* kUsbAttributes[] = {"product", "idProduct", "busnum", "devnum", "speed", "version"};
// What the host scan reads of the USB device above a host without a per-host file.
constexpr const char* kHostUsbAttributes[] = {"manufacturer", "product", "serial"};

// The number N of a name "<prefix>N" (host4, usb2), or nullopt.
std::optional<int> numbered(const std::string& name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 9 || name.compare(0, prefix.size(), prefix) != 0)
    return std::nullopt;
  int n = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

struct Report {
  std::vector<std::string> notes;
  void note(std::string text) { notes.push_back(std::move(text)); }
};

void capture_block_dirs(Capture& c, const std::string& host_dir, int host) {
  const std::string h = std::to_string(host);
  for (int lun = 0; lun < kLuns; ++lun) {
    const std::string block = host_dir + "/target" + h + ":0:0/" + h + ":0:0:" + std::to_string(lun) + "/block";
    if (c.exists(block)) c.copy_listing(block);
  }
}

// One USB device: the attributes the walk reads and the block directories
// under interface 0 of configuration 1.
void capture_usb_device(Capture& c, const std::string& dir, const std::string& name) {
  for (const char* attribute : kUsbAttributes) c.copy_file(dir + "/" + attribute);
  const std::string interface = dir + "/" + name + ":1.0";
  for (const std::string& entry : c.entries(interface)) {
    if (const auto host = numbered(entry, "host")) capture_block_dirs(c, interface + "/" + entry, *host);
  }
}

void capture_usb_tree(Capture& c, Report& report) {
  if (!c.copy_listing(kUsbDevices)) {
    report.note(std::string(kUsbDevices) + " is absent: the replay sees no USB device tree");
    return;
  }
  for (const std::string& entry : c.entries(kUsbDevices)) {
    const auto bus_number = numbered(entry, "usb");
    if (!bus_number) continue;
    const std::string bus = std::to_string(*bus_number);
    const std::string root = std::string(kUsbDevices) + "/" + entry;
    if (!c.reach(root)) continue;
    for (int p = 1; p <= kRootPorts; ++p) {
      const std::string name = bus + "-" + std::to_string(p);
      const std::string dir = root + "/" + name;
      if (!c.exists(dir)) continue;
      capture_usb_device(c, dir, name);
      for (int q = 1; q <= kHubPorts; ++q) {
        const std::string behind = name + "." + std::to_string(q);
        if (c.exists(dir + "/" + behind)) capture_usb_device(c, dir + "/" + behind, behind);
      }
    }
  }
}

void capture_scsi_hosts(Capture& c, Report& report) {
  if (!c.copy_listing(kScsiHosts)) {
    report.note(std::string(kScsiHosts) + " is absent: the replay sees no SCSI host");
    return;
  }
  for (const std::string& entry : c.entries(kScsiHosts)) {
    const auto host = numbered(entry, "host");
    if (!host) continue;
    const std::string dir = std::string(kScsiHosts) + "/" + entry;
    capture_block_dirs(c, dir + "/device", *host);
    c.copy_file(dir + "/proc_name");
    // The library names the USB device as device/../..: the parent of the
    // resolved host directory's parent, which a textual path cannot reach.
    if (const auto device = c.reach(dir + "/device")) {
      const fs::path interface = fs::path(*device).parent_path();
      c.copy_file((interface / "bInterfaceClass").string());
      const std::string usb_device = interface.parent_path().string();
      for (const char* attribute : kHostUsbAttributes) c.copy_file(usb_device + "/" + attribute);
    }
  }
}

void capture_usb_list(Capture& c, Report& report) {
  if (c.copy_file_as(kUsbList, kUsbList)) return;
  if (c.copy_file_as(kDebugUsbList, kUsbList)) {
    report.note(std::string(kUsbList) + " is absent on this kernel: stored " + kDebugUsbList + " in its place");
    return;
  }
  report.note(std::string("neither ") + kUsbList + " nor " + kDebugUsbList +
              " could be read (the second needs root and debugfs mounted on /sys/kernel/debug): "
              "the replay sees no USB device list");
}

// The mount directories the partition scan asks the time of: one per share line.
void capture_mount_dirs(Capture& c, const std::string& share_list) {
  std::istringstream lines(share_list);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string share, equals, mount;
    if (!(words >> share >> equals >> mount) || equals != "=") continue;
    if (mount.find('/') != std::string::npos || mount == "." || mount == "..") continue;
    c.copy_stamp(kMountBase + mount);
  }
}

std::string utc_timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buf;
}

// The kernel the capture comes from: this one, or what a tree recorded of its own.
std::string kernel_release(Capture& c, const std::string& from) {
  if (from == "/") {
    utsname u{};
    return ::uname(&u) == 0 ? u.release : "";
  }
  auto text = c.read("/proc/sys/kernel/osrelease").value_or("");
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

int run_snapshot(std::span<const std::string> args) {
  const Options options("snapshot", args, options_of("snapshot"));
  if (options.flag("help")) {
    print(help_text("snapshot"));
    return 0;
  }
  options.expect_positionals(1, "the directory to capture into");
  std::string from = apply_root(options.value("root"));
  if (from.empty()) from = "/";
  // The tools that answer for the source (stand-ins for a tree of a capture's kind).
  apply_tools(options.value("tools"));
  Fd destination = open_destination(options.positionals()[0]);
  const std::string to = existing_directory(options.positionals()[0], "snapshot directory");
  if (from != "/" && (to == from || to.rfind(from + "/", 0) == 0))
    throw Failure("snapshot: the directory to capture into lies inside " + from);

  Capture c(from, std::move(destination), to);
  Report report;
  if (!c.copy_listing(kUsbStorage))
    report.note(std::string(kUsbStorage) +
                " is absent (no bulk-only disk, or a kernel without SCSI proc files): the host scan reads "
                "its hosts from sysfs");
  capture_scsi_hosts(c, report);
  if (!c.copy_file("/proc/partitions")) report.note("/proc/partitions could not be read");
  capture_usb_list(c, report);
  capture_usb_tree(c, report);
  // The mount table is often a link into /proc/self: keep what it says now.
  if (!c.copy_file_as("/etc/mtab", "/etc/mtab")) report.note("/etc/mtab could not be read");
  if (c.copy_file(kShareList)) {
    if (const auto shares = c.read(kShareList)) capture_mount_dirs(c, *shares);
  }
  if (c.exists("/tmp/mfg_mode")) {
    c.write_file("/tmp/mfg_mode", "");
    report.note("/tmp/mfg_mode is present: the replay runs in manufacturing mode (remove it to change that)");
  }
  const auto partitions = c.read("/proc/partitions");
  const std::vector<std::string> missing =
      capture_tool_answers(c, from == "/" ? "" : from, probed_devices(partitions.value_or("")));
  for (const std::string& tool : missing)
    report.note(tool + " could not be started: the replay learns nothing " + tool + " would have said");
  // Where a replayed pass writes its report and its /tmp files.
  c.make_dir("/tmp");
  c.make_dir("/var/www/xml");

  Manifest manifest = manifest_of_this_build();
  manifest.kernel_release = kernel_release(c, from);
  if (manifest.kernel_release.empty()) report.note("the kernel release is unknown (no /proc/sys/kernel/osrelease)");
  manifest.taken_at = utc_timestamp();
  manifest.source = from;
  manifest.tools_missing = missing;
  manifest.notes = report.notes;
  manifest.left_out = {
      {"/etc/usb_unlocking_passwd.conf", "the unlock password store holds secrets"},
      {"/tmp/unlocking_passwd", "a one-time unlock password handed over to the hot-plug handler"},
      {"the disks' contents", "labels and types are kept as blkid printed them, beside each device node"},
  };
  manifest.files = c.files_copied();
  c.write_file(std::string("/") + kManifestName, manifest_json(manifest));

  std::string summary = "captured " + std::to_string(c.files_copied()) + " files from " + from + " into " + to + "\n";
  for (const std::string& n : report.notes) summary += "note: " + n + "\n";
  summary += "not captured:";
  for (const LeftOut& l : manifest.left_out) summary += "\n  " + l.what + " (" + l.why + ")";
  summary += "\nreplay: quarn scan --root " + to + "  (the manifest is " + kManifestName + ")\n";
  print(summary);
  return 0;
}

}  // namespace quarn::cli
