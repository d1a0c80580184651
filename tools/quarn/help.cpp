// The texts of --help and --version.
#include <algorithm>
#include <cstdio>

#include "command_options.h"
#include "commands.h"
#include "quarn.h"

namespace quarn::cli {
namespace {

// The page help_text falls back to. Raw literals print exactly as typed, so the usage line starts
// right behind the opening parenthesis to avoid a leading empty line. A closing parenthesis
// directly followed by a double quote would end the literal; the reverse order, as after "errors"
// below, is harmless.
constexpr const char* kOverview = R"(usage: quarn COMMAND [OPTIONS]

Shows what libquarn sees of the USB disks of an appliance, or of a captured
or hand-made appliance tree on a workstation.

commands:
  scan       the full pass (discovery, partitions, lock states, sleep probe,
             report) and its disks as a table, pairs, a tree, the XML
             report or JSON
  mfg-scan   the manufacturing scan, shown from the copy it hands back
  monitor    watch the kernel's hot-plug events and print what each pass
             changed
  unlock     hand a disk's unlock password to the library (read from
             standard input, never from the command line)
  snapshot   capture the files the library reads into a tree for --root

  quarn COMMAND --help   options of one command
  quarn --version        versions and build-time ids

exit status: 0 success (also a scan that found no disk), 1 a failure the
run reports on standard error (and in a JSON document's "errors"), 2 a
wrong command line.
environment: QUARN_SYSROOT  the root when --root is not given
)";

// Shared by every command page except snapshot's, which words its own root and tools options. It
// comes last in each assembled page, so the closing remark about values that start with '-' ends
// the whole option list.
constexpr const char* kRootOptions = R"(  -r, --root DIR   work on the appliance tree DIR instead of this system:
                   every path the library uses lies under DIR (sets
                   QUARN_SYSROOT; without it, QUARN_SYSROOT is the root)
  -t, --tools DIR  put DIR first on PATH: stand-ins for the appliance's
                   tools (kerrow, sdparm, blkid, access_mtd) when replaying
                   on a workstation; /usr/sbin and /sbin (blkid) are added
                   at the end of PATH when missing. A capture (a root with
                   quarn-snapshot.json) gets the stand-ins shipped with
                   quarn without it, and a warning when its build ids
                   differ from the loaded library's
      --debug      switch the library's trace on (standard error)
  -h, --help       this text

A value that starts with '-' is given as --option=VALUE.
)";

// Kept apart from the root options because monitor and unlock append those too but do not offer
// this switch; monitor has the opposite one, --report. There is no empty line at the end, so the
// root options continue the same list.
constexpr const char* kNoReport = R"(      --no-report  leave the root untouched: no report and no /tmp hand-off
                   files are written (a read-only capture scans this way)
)";

// Shared by scan and mfg-scan, so wording that fits only one of them has to say so, as the xml
// remark does. The block closes with prose and the exit status; help_text therefore puts an empty
// line between it and the options that follow.
constexpr const char* kViewOptions = R"(  -f, --format table|pairs|json
                   how to show the disks (table is the default; scan also
                   takes xml)
  -J, --json       the same as --format json (docs/json.md)
  -P, --pairs      one line per disk and share of KEY="value" pairs,
                   escaped as blkid escapes them
  -T, --tree       bus, hubs and ports down to disks and shares
  -o, --output COLUMNS
                   the columns of the table and the pairs, separated by
                   commas (quarn scan --list-columns names them)
      --list-columns
                   name each column with its meaning
  -n, --noheadings the table without its heading line
  -b, --bytes      sizes in bytes instead of binary units (GiB)

DISK names a disk by kernel name (sdb) or serial number; with names, only
those disks are shown, and a name that matches no disk is an error.
The table fits the terminal's width (80 columns when not a terminal);
status lines go to standard error.

exit status: 0 success, also when no disk is found; 1 when the report
could not be written or a DISK matches no disk (JSON: "errors"); 2 a wrong
command line.
)";

// Unlike the other command texts, this one ends with an empty line of its own, and help_text
// appends the view options to it directly. Removing that line would glue the options to the
// paragraph above.
constexpr const char* kScan = R"(usage: quarn scan [OPTIONS] [DISK...]

Runs the full pass in the order callers make it:
  LIB_USB_Storage_Info_Scan, LIB_Scan_USB_Partition_Info,
  LIB_Scan_USB_Unlocking_Info, LIB_Scan_USB_Support_PWM,
  LIB_Save_USB_Information
and shows the device table it leaves. With -f xml, the report the pass
wrote, /var/www/xml/usb_info.xml under the root (nothing, and a note, when
no disk qualifies).

)";

// Ends right after its last sentence; the empty line before the options comes from help_text.
constexpr const char* kMfgScan = R"(usage: quarn mfg-scan [OPTIONS] [DISK...]

Runs LIB_Mfg_USB_Scan, the manufacturing test's discovery from the USB
device list and device tree alone, into a buffer of quarn's own, and shows
the records of that copy (no XML report).
)";

// The settle figures repeat what settle_of in monitor.cpp enforces: "1" when the option is absent,
// and 0 up to kMaxSettleSeconds, with 0.5 becoming 500 milliseconds. They are plain text here, so
// a change there needs the same change here. The same goes for exit status 0 after a signal, which
// is run_monitor returning normally once its loop ends.
constexpr const char* kMonitor = R"(usage: quarn monitor [-J] [-s SECONDS] [--report] [-r DIR] [-t DIR] [--debug]

Listens to the kernel's uevents for USB, SCSI and block devices. After the
first pass, and after each burst of events has been quiet for the settle
interval, runs a full pass in a child process of its own and prints what
changed since the last pass, one line each: disks added and removed, lock
state, mounts and unmounts, the sleep-timer flag. SIGINT or SIGTERM end it
(exit status 0).

  -J, --json        one JSON document a line for each change, and a
                    "ready" document after the first pass (docs/json.md)
  -s, --settle SECONDS
                    the quiet interval (default 1; 0 to 3600, fractions
                    allowed)
      --report      also write the XML report after each pass, as the
                    appliance's hot-plug handling does
)";

// The byte limits and the default flag word are typed into the text, not taken from constants, so
// they must be kept in step with the code that applies them.
constexpr const char* kUnlock = R"(usage: quarn unlock -d DEV -s SERIAL [-m] [-a WORD] [-r DIR] [-t DIR] [--debug]

Reads the password of a locked disk from standard input (one line; echo is
off when it is a terminal, also again after a stop and continue) and hands
it to LIB_Save_Unlocking_Passowrd, which signals the hot-plug handler to
process DEV again. Reading stops at the line end, or with an error at the
first NUL byte or the 1024th byte without a line end.

  -d, --dev DEV          the disk's kernel name, such as sdb
  -s, --serial SERIAL    the disk's serial number, as the table shows it
  -m, --remember         remember the password in
                         /etc/usb_unlocking_passwd.conf (at most 45 bytes;
                         copied to the flash configuration area); without
                         it, the password is handed over once
  -a, --auto-mount WORD  the flag word stored with a remembered password
                         (default 0)

The password is never taken from the command line and never printed.
)";

// A complete page: help_text adds nothing to it, which is why it lists -r, -t and -h itself. Here
// -r names the tree that is read, while the positional DIR is the one written. The manifest name
// repeats kManifestName, and the facts listed for it mirror the fields of Manifest, so both need
// an edit here when they change.
constexpr const char* kSnapshot = R"(usage: quarn snapshot [-r ROOT] [-t TOOLS] DIR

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
For every disk and partition of /proc/partitions it also keeps what the
tools said, as printed and with the exit status, beside the device node:
kerrow status and gethint, sdparm -g SCT and -g SZCT, blkid -s LABEL and
blkid. quarn-snapshot.json names the quarn and library versions, the build
ids, the kernel release, the date and what was left out.
Then: quarn scan --root DIR (the stand-ins shipped with quarn answer).

DIR is created, or is an empty directory of the caller's that nobody else
can write; no link in DIR or in ROOT is followed out of it.

Never captured: /etc/usb_unlocking_passwd.conf, the unlock password store,
and /tmp/unlocking_passwd, which hold secrets; nor the disks' contents.

  -r, --root ROOT  read the files under ROOT instead of / (a tree captured
                   before, or a mounted system image); QUARN_SYSROOT when
                   not given
      --from ROOT  the same as --root
  -t, --tools DIR  put DIR first on PATH for the tools asked (stand-ins of
                   a tree's own)
  -h, --help       this text
)";

}  // namespace

// The match is exact and case-sensitive: neither "Scan" nor "sca" passes for "scan".
bool is_command(std::string_view name) {
  return std::find(std::begin(kCommands), std::end(kCommands), name) != std::end(kCommands);
}

// Builds a page from the command's own text followed by the shared blocks. Each sum starts with a
// std::string because two C strings cannot be added. A new command needs a branch here, or its
// --help shows the general overview.
std::string help_text(std::string_view command) {
  if (command == "scan") return std::string(kScan) + kViewOptions + "\n" + kNoReport + kRootOptions;
  if (command == "mfg-scan") return std::string(kMfgScan) + "\n" + kViewOptions + "\n" + kNoReport + kRootOptions;
  if (command == "monitor") return std::string(kMonitor) + "\n" + kRootOptions;
  if (command == "unlock") return std::string(kUnlock) + "\n" + kRootOptions;
  if (command == "snapshot") return kSnapshot;
  // Reached for an empty or unknown name as well, so the caller gets a usable text and no error.
  return kOverview;
}

// Combines two sources: the tool's version is fixed when quarn is built, while the library facts
// are asked for at run time.
std::string version_text() {
  // What the library that was loaded says of itself: another libquarn.so.1
  // on the library path may have been built with other ids than quarn.
  const QuarnBuildInfo& build = *quarn_build_info();
  // snprintf cuts the text to 255 characters and a terminator, so long fields cannot overrun the
  // buffer.
  char facts[256];
  // The version fields are arrays that may be filled to the last byte, so each is printed with its
  // size as the precision, which must be an int; reading stops there even without a NUL. An empty
  // build type is replaced by words. The ids are padded to four digits: 0x1a prints as 001a.
  std::snprintf(facts, sizeof facts,
                "library %.*s (%.*s)\nhouse vendor id: %04x\ntwo-disk enclosure product id: %04x\n",
                static_cast<int>(sizeof build.version), build.version, static_cast<int>(sizeof build.build_type),
                build.build_type[0] ? build.build_type : "no build type", static_cast<unsigned>(build.house_vendor_id),
                static_cast<unsigned>(build.dual_disk_product_id));
  // The facts already end with a newline, so none is added.
  return std::string("quarn ") + QUARN_TOOL_VERSION + "\n" + facts;
}

}  // namespace quarn::cli
