// What changed between two passes, for quarn monitor: disks added and
// removed, and for a disk in both, its lock state, its mounts and whether it
// takes a sleep timer. Disks are the same disk when kernel name and serial
// agree (the two disks of an enclosure share a serial).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json.h"
#include "records.h"

namespace quarn::cli {

struct Change {
  enum class Kind { added, removed, lock_state, mounted, unmounted, sleep_timer };
  Kind kind;
  Disk disk;                   // as the newer pass has it (removed: the older)
  std::optional<Share> share;  // mounted, unmounted
  std::string before;          // lock_state, sleep_timer
  std::string after;
};

std::vector<Change> diff_passes(const std::vector<Disk>& before, const std::vector<Disk>& after);

const char* kind_name(Change::Kind kind);
// One line for a person.
std::string change_line(const Change& change);
// One document of docs/json.md's monitor shape.
Json change_json(const Change& change);

}  // namespace quarn::cli
