#include "storage/share_list.h"

#include <cstdint>

#include "platform/files.h"
#include "text/name_hash.h"

namespace quarn::storage {
namespace {

// Open addressing over the names' keys: at most half full.
constexpr std::size_t kSlots = 4096;
static_assert(kSlots >= 2 * kMaxShareNames && (kSlots & (kSlots - 1)) == 0);

// One call's index, static: it is too large for a stack budget, and the
// library runs one thread per process.
struct KeyIndex {
  uint16_t slot[kSlots];                 // first name of a key + 1, 0 when free
  uint16_t next_same[kMaxShareNames];    // next name of the same key + 1
  bool answered[kMaxShareNames];         // the key's names have their line
};
KeyIndex keys;

std::size_t hash(std::string_view key) { return text::name_hash(key) & (kSlots - 1); }

// The slot of key: the one holding its names, or the free one to put them in.
std::size_t slot_of(std::string_view key, std::span<const std::string_view> names) {
  std::size_t s = hash(key);
  while (keys.slot[s] != 0 && !text::same_name(*partition_key(names[keys.slot[s] - 1]), key))
    s = (s + 1) & (kSlots - 1);
  return s;
}

// Indexes the names; how many have a key.
std::size_t build(std::span<const std::string_view> names) {
  for (auto& s : keys.slot) s = 0;
  std::size_t keyed = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    keys.next_same[i] = 0;
    const auto key = partition_key(names[i]);
    if (!key) continue;
    ++keyed;
    const std::size_t s = slot_of(*key, names);
    if (keys.slot[s] == 0) {
      keys.slot[s] = static_cast<uint16_t>(i + 1);
      keys.answered[i] = false;
    } else {
      const std::size_t head = keys.slot[s] - 1;
      keys.next_same[i] = keys.next_same[head];
      keys.next_same[head] = static_cast<uint16_t>(i + 1);
    }
  }
  return keyed;
}

}  // namespace

bool find_shares(std::span<const std::string_view> part_names, ShareFound found, void* context) {
  if (part_names.size() > kMaxShareNames) part_names = part_names.first(kMaxShareNames);
  std::size_t left = build(part_names);
  if (left == 0) return true;
  platform::TextFile list("/etc/shared_name");
  if (!list.ok()) return true;
  char piece[kSharePieceLen];
  while (left > 0) {
    const auto line = list.lines().next_piece_view(piece);
    if (!line) break;
    const auto share = parse_share_line(std::string_view(line->data(), line->size()));
    const auto key = share ? mount_key(share->mount_name) : std::nullopt;
    if (!key) continue;
    const std::size_t s = slot_of(*key, part_names);
    if (keys.slot[s] == 0) continue;
    const std::size_t head = keys.slot[s] - 1;
    if (keys.answered[head]) continue;
    keys.answered[head] = true;
    for (std::size_t i = head + 1; i != 0; i = keys.next_same[i - 1]) {
      found(context, i - 1, *share);
      --left;
    }
  }
  // A list that failed part way is no list: its first lines alone could
  // give a row another disk's share.
  return !list.failed();
}

}  // namespace quarn::storage
