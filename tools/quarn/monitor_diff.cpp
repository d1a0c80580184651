/*
 * Compares two lists of disks by value and turns each difference into a line of text or a JSON
 * document. diff_passes goes through the older list for disks that are gone, then the newer one
 * for disks that are new or altered. Each Change holds copies of its disk and share, so
 * change_line and change_json need neither list afterwards. Nothing is kept between calls.
 */
#include "monitor_diff.h"

#include <algorithm>

#include "output.h"

namespace quarn::cli {
namespace {

bool same_disk(const Disk& a, const Disk& b) { return a.map_dev == b.map_dev && a.serial == b.serial; }

// The result points into `disks`, so it holds only while that vector is unchanged. Null means no
// disk matches; of several matches the first is taken.
const Disk* find_disk(const std::vector<Disk>& disks, const Disk& like) {
  const auto it = std::find_if(disks.begin(), disks.end(), [&](const Disk& d) { return same_disk(d, like); });
  return it == disks.end() ? nullptr : &*it;
}

// A share counts as mounted where the record gives it a mount path.
const Share* mounted_share(const Disk& d, const std::string& part_dev) {
  for (const Share& s : d.shares) {
    if (s.part_dev == part_dev && !s.base_path.empty()) return &s;
  }
  return nullptr;
}

// A partition that moved from /a to /b gives two changes, unmounted with /a and then mounted with
// /b. Both carry the newer disk, while the share comes from the pass that had the mount.
void mount_changes(const Disk& before, const Disk& after, std::vector<Change>& out) {
  for (const Share& s : before.shares) {
    if (s.base_path.empty()) continue;
    const Share* now = mounted_share(after, s.part_dev);
    if (now == nullptr || now->base_path != s.base_path) out.push_back({Change::Kind::unmounted, after, s, "", ""});
  }
  for (const Share& s : after.shares) {
    if (s.base_path.empty()) continue;
    const Share* was = mounted_share(before, s.part_dev);
    if (was == nullptr || was->base_path != s.base_path) out.push_back({Change::Kind::mounted, after, s, "", ""});
  }
}

std::string yes_no(bool b) { return b ? "yes" : "no"; }

std::string who(const Disk& d) {
  std::string text = d.map_dev.empty() ? "(no block device)" : d.map_dev;
  std::string about;
  // Empty parts are skipped, so a comma stands only between parts that exist: "sdb" with serial
  // "S1", maker "Acme" and product "Disk" but no USB path gives "sdb (S1, Acme Disk)".
  for (const std::string& part : {trimmed(d.serial), trimmed(d.manufacturer + " " + d.product), d.usb_path}) {
    if (part.empty()) continue;
    about += (about.empty() ? "" : ", ") + part;
  }
  return about.empty() ? text : text + " (" + about + ")";
}

}  // namespace

std::vector<Change> diff_passes(const std::vector<Disk>& before, const std::vector<Disk>& after) {
  std::vector<Change> out;
  // Removals are told first: a disk that comes back as sdc instead of sdb, same serial, reads as
  // sdb removed and then sdc added.
  for (const Disk& d : before) {
    if (!find_disk(after, d)) out.push_back({Change::Kind::removed, d, std::nullopt, "", ""});
  }
  for (const Disk& d : after) {
    const Disk* was = find_disk(before, d);
    if (was == nullptr) {
      out.push_back({Change::Kind::added, d, std::nullopt, "", ""});
      // There is no older disk to compare with, so a new disk's mounts get no changes of their
      // own.
      continue;
    }
    if (was->lock_state != d.lock_state)
      out.push_back({Change::Kind::lock_state, d, std::nullopt, was->lock_state, d.lock_state});
    mount_changes(*was, d, out);
    if (was->sleep_timer != d.sleep_timer)
      out.push_back({Change::Kind::sleep_timer, d, std::nullopt, yes_no(was->sleep_timer), yes_no(d.sleep_timer)});
  }
  return out;
}

const char* kind_name(Change::Kind kind) {
  // Indexed by the enumerator's value, so the order must stay that of Change::Kind.
  static constexpr const char* kNames[] = {"added", "removed", "lock_state", "mounted", "unmounted", "sleep_timer"};
  return kNames[static_cast<int>(kind)];
}

std::string change_line(const Change& c) {
  const std::string name = kind_name(c.kind);
  switch (c.kind) {
    case Change::Kind::added:
    case Change::Kind::removed:
      return name + " " + who(c.disk);
    // These two kinds read `share` unchecked; mount_changes sets it for both.
    case Change::Kind::mounted:
      return name + " " + c.share->part_dev + " at " + c.share->base_path + " on " + who(c.disk);
    case Change::Kind::unmounted:
      return name + " " + c.share->part_dev + " from " + c.share->base_path + " on " + who(c.disk);
    // Lock state and sleep timer end here; an empty lock state is shown as "-".
    default:
      return name + " " + who(c.disk) + ": " + (c.before.empty() ? "-" : c.before) + " -> " +
             (c.after.empty() ? "-" : c.after);
  }
}

Json change_json(const Change& c) {
  Json doc{{"schema_version", kSchemaVersion}, {"command", "monitor"}, {"change", kind_name(c.kind)},
           {"disk", disk_json(c.disk)}};
  doc["partition"] = c.share ? share_json(*c.share) : Json(nullptr);
  if (c.kind == Change::Kind::lock_state) {
    doc["before"] = text_or_null(c.before);
    doc["after"] = text_or_null(c.after);
  } else if (c.kind == Change::Kind::sleep_timer) {
    // The Change holds the words of yes_no; comparing with "yes" turns them back into a JSON
    // boolean, so the two must agree.
    doc["before"] = c.before == "yes";
    doc["after"] = c.after == "yes";
  } else {
    doc["before"] = nullptr;
    doc["after"] = nullptr;
  }
  doc["errors"] = Json::array();
  doc["warnings"] = Json::array();
  return doc;
}

}  // namespace quarn::cli
