// quarn scan and quarn mfg-scan: the library's own passes, shown from the
// table they leave (or, for the manufacturing scan, from the copy it hands
// back).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "commands.h"
#include "console.h"
#include "environment.h"
#include "errors.h"
#include "options.h"
#include "output.h"
#include "quarn.h"
#include "records.h"
#include "replay.h"

namespace quarn::cli {
namespace {

enum class Format { table, xml, json };

constexpr OptionDef kScanOptions[] = {
    {"root", true}, {"tools", true}, {"format", true}, {"debug", false}, {"no-report", false}};

Format format_of(const Options& options, const std::string& command, bool xml_allowed) {
  const std::string name = options.value("format").value_or("table");
  if (name == "table") return Format::table;
  if (name == "json") return Format::json;
  if (name == "xml" && xml_allowed) return Format::xml;
  if (name == "xml")
    throw UsageError("the XML report comes from a full pass (quarn scan); use --format table or json",
                     command);
  throw UsageError("unknown format " + name + " (table, xml or json)", command);
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The full pass, in the order the library documents for its callers.
int full_pass() {
  LibraryConsole console;
  LIB_USB_Storage_Info_Scan();
  LIB_Scan_USB_Partition_Info();
  LIB_Scan_USB_Unlocking_Info();
  LIB_Scan_USB_Support_PWM();
  return LIB_Save_USB_Information();
}

void show(const std::vector<Disk>& disks, const Context& context, Format format) {
  print(format == Format::json ? format_json(disks, context) : format_table(disks, context));
}

}  // namespace

int run_scan(std::span<const std::string> args) {
  const Options options("scan", args, kScanOptions);
  if (options.flag("help")) {
    print(help_text("scan"));
    return 0;
  }
  options.expect_positionals(0, "");
  const Format format = format_of(options, "scan", true);
  const bool no_report = options.flag("no-report");
  if (no_report && format == Format::xml)
    throw UsageError("--no-report writes no XML report to show; use --format table or json", "scan");
  Context context{"scan", apply_root(options.value("root")), std::nullopt};
  const Replay replay(context.root, options.value("tools"), no_report);
  apply_debug(options.flag("debug"));

  // With --no-report the save still runs, into the scratch root: it also
  // settles fields of the table (the revision rule), which must not differ.
  const int saved = full_pass();
  const std::string report = report_path(context.root);
  std::error_code ec;
  if (!no_report && std::filesystem::is_regular_file(report, ec)) context.report = report;

  if (format == Format::xml) {
    if (saved != 0) throw Failure("the report " + report + " could not be written");
    if (!context.report) {
      std::fprintf(stderr, "quarn: no disk is mounted, locked or a camera, so there is no report (%s was removed)\n",
                   report.c_str());
      return 0;
    }
    const auto xml = read_file(report);
    if (!xml) throw Failure("cannot read the report " + report);
    print(*xml);
    return 0;
  }
  show(disks_of(std::span<const DeviceRecord>(stor_info, MAX_USB_DEVICES)), context, format);
  if (saved != 0) throw Failure("the report " + report + " could not be written (is its directory there?)");
  return 0;
}

int run_mfg_scan(std::span<const std::string> args) {
  const Options options("mfg-scan", args, kScanOptions);
  if (options.flag("help")) {
    print(help_text("mfg-scan"));
    return 0;
  }
  options.expect_positionals(0, "");
  const Format format = format_of(options, "mfg-scan", false);
  const Context context{"mfg-scan", apply_root(options.value("root")), std::nullopt};
  const Replay replay(context.root, options.value("tools"), options.flag("no-report"));
  apply_debug(options.flag("debug"));

  // The manufacturing test's own buffer: the whole table, byte for byte.
  std::vector<DeviceRecord> copy(MAX_USB_DEVICES);
  void* returned = nullptr;
  {
    LibraryConsole console;
    returned = LIB_Mfg_USB_Scan(copy.data());
  }
  if (returned != copy.data()) throw Failure("the manufacturing scan did not hand back the buffer it was given");
  show(disks_of(copy), context, format);
  return 0;
}

}  // namespace quarn::cli
