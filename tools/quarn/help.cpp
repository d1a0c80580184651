// The texts of --help and --version.
#include <cstdio>

#include "commands.h"
#include "quarn.h"

namespace quarn::cli {
namespace {

constexpr const char* kOverview = R"(usage: quarn COMMAND [OPTIONS]

Shows what libquarn sees of the USB disks of an appliance, or of a captured
or hand-made appliance tree on a workstation.

commands:
  scan       the full pass (discovery, partitions, lock states, sleep probe,
             report) and its disks as a table, the XML report or JSON
  mfg-scan   the manufacturing scan, shown from the copy it hands back
  unlock     hand a disk's unlock password to the library (read from
             standard input, never from the command line)
  snapshot   capture the files the library reads into a tree for --root

  quarn COMMAND --help   options of one command
  quarn --version        versions and build-time ids
)";

constexpr const char* kRootOptions = R"(  --root DIR      work on the appliance tree DIR instead of this system: every
                  path the library uses lies under DIR (sets QUARN_SYSROOT)
  --tools DIR     put DIR first on PATH: stand-ins for the appliance's tools
                  (kerrow, sdparm, blkid, access_mtd) when replaying on a
                  workstation; /usr/sbin and /sbin (blkid) are added at the
                  end of PATH when missing. A capture (a root with
                  quarn-snapshot.json) gets the stand-ins shipped with quarn
                  without it, and a warning when its build ids differ
  --debug         switch the library's trace on (standard error)
)";

constexpr const char* kNoReport = R"(  --no-report     leave the root untouched: no report and no /tmp hand-off
                  files are written (a read-only capture scans this way)
)";

constexpr const char* kScan = R"(usage: quarn scan [--root DIR] [--tools DIR] [--format table|xml|json] [--no-report] [--debug]

Runs the full pass in the order callers make it:
  LIB_USB_Storage_Info_Scan, LIB_Scan_USB_Partition_Info,
  LIB_Scan_USB_Unlocking_Info, LIB_Scan_USB_Support_PWM,
  LIB_Save_USB_Information
and shows the device table it leaves.

  --format table  one row per disk (size, vendor and model, serial, USB bus
                  and port, speed and version, lock state, sleep timer) and
                  its shares below it (label, file system, mount path);
                  the default
  --format xml    the report the pass wrote, /var/www/xml/usb_info.xml under
                  the root (nothing, and a note, when no disk qualifies)
  --format json   the table for scripts
)";

constexpr const char* kMfgScan = R"(usage: quarn mfg-scan [--root DIR] [--tools DIR] [--format table|json] [--no-report] [--debug]

Runs LIB_Mfg_USB_Scan, the manufacturing test's discovery from the USB
device list and device tree alone, into a buffer of quarn's own, and shows
the records of that copy.

  --format table  one row per record (the default)
  --format json   the records for scripts
)";

constexpr const char* kUnlock = R"(usage: quarn unlock --dev DEV --serial SERIAL [--remember] [--auto-mount WORD]
                    [--root DIR] [--tools DIR] [--debug]

Reads the password of a locked disk from standard input (one line; echo is
off when it is a terminal) and hands it to LIB_Save_Unlocking_Passowrd, which
signals the hot-plug handler to process DEV again.

  --dev DEV          the disk's kernel name, such as sdb
  --serial SERIAL    the disk's serial number, as the table shows it
  --remember         remember the password in /etc/usb_unlocking_passwd.conf
                     (at most 45 bytes; copied to the flash configuration
                     area); without it, the password is handed over once
  --auto-mount WORD  the flag word stored with a remembered password
                     (default 0)

The password is never taken from the command line and never printed.
)";

constexpr const char* kSnapshot = R"(usage: quarn snapshot [--from ROOT] DIR

Captures, from the running system, every kernel and configuration file the
library reads into DIR (new or empty), keeping directory layout and links so
that existence tests and listings answer as they did here:
  /proc/scsi/usb-storage/*, the SCSI hosts of /sys/class/scsi_host with their
  block directories, driver names and the texts of the USB device above
  each, /proc/partitions, /proc/bus/usb/devices (on kernels
  without it, /sys/kernel/debug/usb/devices is stored in its place, and the
  capture says so), the USB device tree of /sys/bus/usb/devices, /etc/mtab
  (its content, also when it is a link), /etc/shared_name, the mount
  directories it names (with their times), and /tmp/mfg_mode when present.
Then: quarn scan --root DIR.

Never captured: /etc/usb_unlocking_passwd.conf, the unlock password store,
which holds secrets; nor the disks' contents.

  --from ROOT  read the files under ROOT instead of / (a tree captured
               before, or a mounted system image)
)";

}  // namespace

bool is_command(std::string_view name) {
  return name == "scan" || name == "mfg-scan" || name == "unlock" || name == "snapshot";
}

std::string help_text(std::string_view command) {
  if (command == "scan") return std::string(kScan) + "\n" + kRootOptions + kNoReport;
  if (command == "mfg-scan") return std::string(kMfgScan) + "\n" + kRootOptions + kNoReport;
  if (command == "unlock") return std::string(kUnlock) + "\n" + kRootOptions;
  if (command == "snapshot") return kSnapshot;
  return kOverview;
}

std::string version_text() {
  // What the library that was loaded says of itself: another libquarn.so.1
  // on the library path may have been built with other ids than quarn.
  const QuarnBuildInfo& build = *quarn_build_info();
  char facts[256];
  std::snprintf(facts, sizeof facts,
                "library %.*s (%.*s)\nhouse vendor id: %04x\ntwo-disk enclosure product id: %04x\n",
                static_cast<int>(sizeof build.version), build.version, static_cast<int>(sizeof build.build_type),
                build.build_type[0] ? build.build_type : "no build type", static_cast<unsigned>(build.house_vendor_id),
                static_cast<unsigned>(build.dual_disk_product_id));
  return std::string("quarn ") + QUARN_TOOL_VERSION + "\n" + facts;
}

}  // namespace quarn::cli
