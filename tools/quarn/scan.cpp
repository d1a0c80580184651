// quarn scan and quarn mfg-scan: the library's own passes, shown from the
// table they leave (or, for the manufacturing scan, from the copy it hands
// back).
#include <algorithm>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "command_options.h"
#include "commands.h"
#include "console.h"
#include "environment.h"
#include "errors.h"
#include "file_io.h"
#include "options.h"
#include "output.h"
#include "pass.h"
#include "quarn.h"
#include "records.h"
#include "replay.h"
#include "usb_location.h"

namespace quarn::cli {
namespace {

enum class Format { table, xml, json, pairs, tree };

Format format_of(const Options& options, const std::string& command) {
  std::vector<Format> asked;
  if (const auto name = options.value("format")) {
    if (*name == "table") asked.push_back(Format::table);
    else if (*name == "json") asked.push_back(Format::json);
    else if (*name == "pairs") asked.push_back(Format::pairs);
    else if (*name == "xml") asked.push_back(Format::xml);
    else throw UsageError("unknown format " + *name + " (table, pairs, xml or json)", command);
  }
  if (options.flag("json")) asked.push_back(Format::json);
  if (options.flag("pairs")) asked.push_back(Format::pairs);
  if (options.flag("tree")) asked.push_back(Format::tree);
  if (asked.size() > 1) throw UsageError("choose one of --format, --json, --pairs and --tree", command);
  const Format format = asked.empty() ? Format::table : asked[0];
  if (format == Format::xml && command != "scan")
    throw UsageError("the XML report comes from a full pass (quarn scan); use --format table or json", command);
  if (format == Format::xml && !options.positionals().empty())
    throw UsageError("the XML report holds every disk; name no disks with --format xml", command);
  return format;
}

std::size_t terminal_width() {
  winsize size{};
  if (::isatty(STDOUT_FILENO) == 1 && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    return size.ws_col;
  return 80;
}

// The disks named on the command line (kernel name or serial), in table
// order; a name that matches none is an error of the run.
std::vector<Disk> named(std::vector<Disk> disks, const std::vector<std::string>& names, Context& context) {
  if (names.empty()) return disks;
  const auto is = [](const Disk& d, const std::string& n) { return !n.empty() && (n == d.map_dev || n == d.serial); };
  for (const std::string& n : names) {
    if (std::none_of(disks.begin(), disks.end(), [&](const Disk& d) { return is(d, n); }))
      context.errors.push_back("no disk " + n + " (neither a kernel name nor a serial of the table)");
  }
  std::erase_if(disks, [&](const Disk& d) {
    return std::none_of(names.begin(), names.end(), [&](const std::string& n) { return is(d, n); });
  });
  return disks;
}

void print_errors(const Context& context) {
  for (const std::string& w : context.warnings) std::fprintf(stderr, "quarn: warning: %s\n", w.c_str());
  for (const std::string& e : context.errors) std::fprintf(stderr, "quarn: %s\n", e.c_str());
}

int show(std::vector<Disk> disks, Context& context, const Options& options, Format format) {
  add_usb_paths(disks, context.root);
  disks = named(std::move(disks), options.positionals(), context);
  ViewOptions view;
  if (const auto list = options.value("output")) view.columns = parse_columns(*list, context.command);
  view.headings = !options.flag("noheadings");
  view.bytes = options.flag("bytes");
  view.width = terminal_width();
  switch (format) {
    case Format::json: print(format_json(disks, context)); break;
    case Format::pairs: print(format_pairs(disks, view)); break;
    case Format::tree: print(format_tree(disks, view)); break;
    default: print(format_table(disks, view)); break;
  }
  if (format == Format::table || format == Format::tree) std::fputs(status_lines(disks, context).c_str(), stderr);
  print_errors(context);
  return context.errors.empty() ? 0 : kExitFailure;
}

struct Setup {
  Options options;
  Format format;
  Context context;
  Replay replay;
};

// Parses and applies what every scan command takes; nullopt once --help or
// --list-columns has been answered.
std::optional<Setup> set_up(const std::string& command, std::span<const std::string> args) {
  Options options(command, args, options_of(command));
  if (options.flag("help")) {
    print(help_text(command));
    return std::nullopt;
  }
  if (options.flag("list-columns")) {
    print(format_column_list());
    return std::nullopt;
  }
  if (const auto list = options.value("output")) parse_columns(*list, command);
  const Format format = format_of(options, command);
  const bool no_report = options.flag("no-report");
  if (no_report && format == Format::xml)
    throw UsageError("--no-report writes no XML report to show; use --format table or json", command);
  Context context{command, apply_root(options.value("root")), std::nullopt, {}, {}};
  Replay replay(context.root, options.value("tools"), no_report);
  apply_debug(options.flag("debug"));
  return Setup{std::move(options), format, std::move(context), std::move(replay)};
}

}  // namespace

int run_scan(std::span<const std::string> args) {
  auto setup = set_up("scan", args);
  if (!setup) return 0;
  Context& context = setup->context;
  const std::string path = report_path(context.root);
  // With --no-report the save still runs, into the scratch root: it also
  // settles fields of the table (the revision rule), which must not differ.
  const int saved = full_pass(true);
  if (!setup->options.flag("no-report")) {
    context.report = report_outcome(saved, path);
    if (context.report->status == ReportOutcome::Status::failed)
      context.errors.push_back("the report " + path + " could not be written");
  }

  if (setup->format == Format::xml) {
    if (context.report->status == ReportOutcome::Status::failed) throw Failure(context.errors.back());
    if (context.report->status == ReportOutcome::Status::none) {
      std::fprintf(stderr, "quarn: no disk is mounted, locked or a camera, so there is no report\n");
      return 0;
    }
    const auto xml = read_file(path);
    if (!xml) throw Failure("cannot read the report " + path);
    print(*xml);
    return 0;
  }
  return show(disks_of(std::span<const DeviceRecord>(stor_info, MAX_USB_DEVICES)), context, setup->options,
              setup->format);
}

int run_mfg_scan(std::span<const std::string> args) {
  auto setup = set_up("mfg-scan", args);
  if (!setup) return 0;
  // The manufacturing test's own buffer: the whole table, byte for byte.
  std::vector<DeviceRecord> copy(MAX_USB_DEVICES);
  void* returned = nullptr;
  {
    LibraryConsole console;
    returned = LIB_Mfg_USB_Scan(copy.data());
  }
  if (returned != copy.data()) throw Failure("the manufacturing scan did not hand back the buffer it was given");
  return show(disks_of(copy), setup->context, setup->options, setup->format);
}

}  // namespace quarn::cli
