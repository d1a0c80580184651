#include "discovery/partition_sizes.h"

#include "discovery/partition_list.h"
#include "quarn.h"
#include "text/field.h"
#include "text/name_hash.h"
#include "trace/trace.h"

namespace quarn::discovery {
namespace {

// Rows kept of one read: a full table's partitions, its disks and the
// appliance's own devices. A longer list is looked up by reading it again.
constexpr std::size_t kMaxRows = 2048;
// The rows are indexed by name, at most half full: every disk looks its name
// up, and each used to go over every row.
constexpr std::size_t kSlots = 2 * kMaxRows;
static_assert((kSlots & (kSlots - 1)) == 0 && kMaxRows < UINT16_MAX);

// A row's count is read only when its name is asked for: most never are.
struct SizeRow {
  char name[sizeof PartitionWords::name];
  char blocks[sizeof PartitionWords::blocks];
  uint8_t name_len;
  uint16_t next_same;  // the next row of the same name + 1, 0 for none
  std::string_view name_text() const { return std::string_view(name, name_len); }
};

// Static: a read is far beyond a stack budget.
struct ReadList {
  bool read;
  bool readable;  // opened and read to its end
  bool whole;     // every row kept
  std::size_t count;
  SizeRow rows[kMaxRows];
  uint16_t first_of_name[kSlots];  // a name's first row + 1, 0 when free
  uint16_t last_of_name[kMaxRows];  // for a name's first row: its last row + 1
};
ReadList list_read;

// The slot of name: the one holding its rows, or the free one to put them in.
std::size_t slot_of(std::string_view name) {
  const ReadList& r = list_read;
  std::size_t s = text::name_hash(name) & (kSlots - 1);
  while (r.first_of_name[s] != 0 && !text::same_name(r.rows[r.first_of_name[s] - 1].name_text(), name))
    s = (s + 1) & (kSlots - 1);
  return s;
}

void index_row(std::size_t i) {
  ReadList& r = list_read;
  const auto number = static_cast<uint16_t>(i + 1);
  r.rows[i].next_same = 0;
  uint16_t& first = r.first_of_name[slot_of(r.rows[i].name_text())];
  if (first == 0) {
    first = number;
  } else {
    r.rows[r.last_of_name[first - 1] - 1].next_same = number;
  }
  r.last_of_name[first - 1] = number;
}

// The answer from a read of the list itself, row by row.
SizeLookup read_and_look_up(std::string_view name) {
  PartitionList list;
  if (!list.ok()) return {false, std::nullopt};
  PartitionRow row;
  std::optional<int64_t> size;
  while (list.next(row)) {
    if (row.name != name) continue;
    size = parse_block_count(row.blocks);
    QUARN_TRACE("size=%lld\n", static_cast<long long>(*size));
  }
  if (list.failed()) return {false, std::nullopt};
  return {true, size};
}

void read_once() {
  ReadList& r = list_read;
  r.read = true;
  r.count = 0;
  r.whole = true;
  for (auto& f : r.first_of_name) f = 0;
  PartitionList list;
  r.readable = list.ok();
  if (!r.readable) return;
  PartitionRow words;
  while (list.next(words)) {
    if (r.count == kMaxRows) {
      r.whole = false;
      break;
    }
    SizeRow& row = r.rows[r.count];
    row.name_len = static_cast<uint8_t>(text::copy_into(row.name, words.name));
    text::copy_into(row.blocks, words.blocks);
    index_row(r.count++);
  }
  r.readable = !list.failed();
}

}  // namespace

int SizeMemory::depth = 0;
void SizeMemory::begin() { list_read.read = false; }

SizeLookup look_up_size(std::string_view name) {
  ReadList& r = list_read;
  if (!SizeScope::open()) return read_and_look_up(name);
  if (!r.read) read_once();
  if (!r.readable) return {false, std::nullopt};
  if (!r.whole) return read_and_look_up(name);
  std::optional<int64_t> size;
  for (std::size_t i = r.first_of_name[slot_of(name)]; i != 0; i = r.rows[i - 1].next_same) {
    size = parse_block_count(text::field_text(r.rows[i - 1].blocks));
    QUARN_TRACE("size=%lld\n", static_cast<long long>(*size));
  }
  // A disk plugged in while the call runs has its block directory but no
  // row in the list as it was read: the kernel lists it by now.
  if (!size) return read_and_look_up(name);
  return {true, size};
}

}  // namespace quarn::discovery
