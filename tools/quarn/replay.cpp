/*
 * Sets up the process so that a library pass can run against a captured tree or the live system.
 * Replay reads the capture's manifest, warns where this build or the tools at hand differ from
 * what the pass needs, and applies the chosen tool directory. When no report is wanted it also
 * points QUARN_SYSROOT at a ScratchRoot, a temporary directory of links to the real root's
 * entries.
 */
#include "replay.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "environment.h"
#include "errors.h"
#include "manifest.h"
#include "quarn.h"

namespace quarn::cli {
namespace {
namespace fs = std::filesystem;

void warn(const std::string& text) { std::fprintf(stderr, "quarn: warning: %s\n", text.c_str()); }

// What the pass loses without each tool.
struct NeededTool {
  const char* name;
  const char* without;
};
constexpr NeededTool kNeededTools[] = {
    {"kerrow", "every lock state shows as unsupported and no hint is read"},
    {"sdparm", "no disk gets the sleep-timer flag"},
    {"blkid", "every label shows as N/A and every type as unknown"},
};

bool on_path(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    // Clipping npos to the length handles the last entry: for "/usr/bin:/bin" the ends are 8 and
    // 13, and `start` becomes 14, past the end. Unclipped, npos + 1 would wrap to 0 and the loop
    // would begin again.
    const std::size_t colon = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, colon - start);
    if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    start = colon + 1;
  }
  return false;
}

void check_ids(const Manifest& m, const std::string& root) {
  const QuarnBuildInfo& build = *quarn_build_info();
  char ours[32];
  // The ids are compared as text, so 0x4e8 becomes "04e8" and the manifest must write its ids in
  // the same padded, lower-case form to match.
  std::snprintf(ours, sizeof ours, "%04x:%04x", static_cast<unsigned>(build.house_vendor_id),
                static_cast<unsigned>(build.dual_disk_product_id));
  const std::string theirs = m.house_vendor_id + ":" + m.dual_disk_product_id;
  if (theirs == ours) return;
  warn(root + " was captured by a library built with ids " + theirs + ", this one has " + ours +
       ": the maker's drives and the two-disk enclosure are not recognised as there; build with "
       "-DQUARN_HOUSE_VENDOR_ID=" + m.house_vendor_id + " -DQUARN_DUAL_DISK_PRODUCT_ID=" + m.dual_disk_product_id);
}

void link_entries(const fs::path& from, const fs::path& into) {
  std::error_code ec;
  // A directory that cannot be opened gives an empty iteration through `ec`, so a root without it
  // simply adds no links.
  for (const auto& entry : fs::directory_iterator(from, ec)) fs::create_symlink(entry.path(), into / entry.path().filename());
}

}  // namespace

// The installed place, relative to the running program, is tried before the source tree. A
// directory counts only if it holds "kerrow"; nullopt means neither does.
std::optional<std::string> shipped_standins() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path installed = exe.parent_path() / QUARN_STANDINS_FROM_BINDIR;
    if (fs::exists(installed / "kerrow", ec)) return fs::canonical(installed, ec).string();
  }
  if (fs::exists(fs::path(QUARN_STANDINS_IN_SOURCE) / "kerrow", ec)) return std::string(QUARN_STANDINS_IN_SOURCE);
  return std::nullopt;
}

ScratchRoot::ScratchRoot(const std::string& root) {
  const fs::path base = fs::temp_directory_path() / "quarn-scratch-XXXXXX";
  std::string tmpl = base.string();
  // mkdtemp writes the generated name over the X's, hence the modifiable copy in `tmpl`.
  if (::mkdtemp(tmpl.data()) == nullptr) throw Failure("cannot make a scratch directory in " + base.parent_path().string());
  path_ = tmpl;
  const fs::path from = root.empty() ? fs::path("/") : fs::path(root);
  const fs::path into = path_;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(from, ec)) {
    const std::string name = entry.path().filename().string();
    // These two become real directories below; as links, new files made in them would land in the
    // original tree.
    if (name == "tmp" || name == "var") continue;
    fs::create_symlink(entry.path(), into / name);
  }
  fs::create_directories(into / "tmp");
  link_entries(from / "tmp", into / "tmp");
  fs::create_directories(into / "var");
  for (const auto& entry : fs::directory_iterator(from / "var", ec)) {
    // www is left out so that var/www/xml can be made as new directories here; through a link they
    // would be created under the original root.
    if (entry.path().filename() != "www") fs::create_symlink(entry.path(), into / "var" / entry.path().filename());
  }
  fs::create_directories(into / "var/www/xml");
}

ScratchRoot::~ScratchRoot() {
  // Links are removed, never followed.
  std::error_code ec;
  // Failure goes to `ec` and is ignored, since a destructor must not throw.
  fs::remove_all(path_, ec);
}

Replay::Replay(const std::string& root, const std::optional<std::string>& tools, bool no_report) {
  std::optional<Manifest> manifest;
  if (!root.empty()) manifest = read_manifest(root);
  std::optional<std::string> dir = tools;
  if (manifest) {
    check_ids(*manifest, root);
    // A directory the caller names wins over the shipped one, which is looked for only when the
    // root has a manifest.
    if (!dir) {
      dir = shipped_standins();
      if (!dir) warn("the stand-in tools that answer for a capture are not installed; name them with --tools DIR");
    }
  }
  apply_tools(dir);
  // The check follows apply_tools, so it judges PATH as that call left it. A missing tool only
  // warns, and the live system (empty root) is not checked.
  if (!root.empty()) {
    for (const NeededTool& tool : kNeededTools) {
      if (!on_path(tool.name)) warn(std::string(tool.name) + " is not on PATH: " + tool.without);
    }
  }
  if (no_report) {
    scratch_ = std::make_unique<ScratchRoot>(root);
    ::setenv("QUARN_SYSROOT", scratch_->path().c_str(), 1);
  }
}

}  // namespace quarn::cli
