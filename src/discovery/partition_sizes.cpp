#include "discovery/partition_sizes.h"

#include "discovery/partition_list.h"
#include "quarn.h"
#include "text/field.h"
#include "trace/trace.h"

namespace quarn::discovery {
namespace {

// Rows kept of one read: a full table's partitions, its disks and the
// appliance's own devices. A longer list is looked up by reading it again.
constexpr std::size_t kMaxRows = 2048;

// The name's length is kept: every disk's lookup goes over every row.
struct SizeRow {
  char name[sizeof PartitionWords::name];
  std::size_t name_len;
  int64_t size;
  std::string_view name_text() const { return std::string_view(name, name_len); }
};

// Static: a read is far beyond a stack budget.
struct ReadList {
  int depth;
  bool read;
  bool readable;  // opened and read to its end
  bool whole;     // every row kept
  std::size_t count;
  SizeRow rows[kMaxRows];
};
ReadList list_read;

// The answer from a read of the list itself, row by row.
SizeLookup read_and_look_up(std::string_view name) {
  PartitionList list;
  if (!list.ok()) return {false, std::nullopt};
  PartitionWords words;
  std::optional<int64_t> size;
  while (list.next(words)) {
    if (text::field_text(words.name) != name) continue;
    size = parse_block_count(words.blocks);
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
  PartitionList list;
  r.readable = list.ok();
  if (!r.readable) return;
  PartitionWords words;
  while (list.next(words)) {
    if (r.count == kMaxRows) {
      r.whole = false;
      break;
    }
    SizeRow& row = r.rows[r.count++];
    row.name_len = text::copy_into(row.name, text::field_text(words.name));
    row.size = parse_block_count(words.blocks);
  }
  r.readable = !list.failed();
}

}  // namespace

SizeScope::SizeScope() {
  if (list_read.depth++ == 0) list_read.read = false;
}

SizeScope::~SizeScope() {
  if (--list_read.depth == 0) list_read.read = false;
}

SizeLookup look_up_size(std::string_view name) {
  ReadList& r = list_read;
  if (r.depth == 0) return read_and_look_up(name);
  if (!r.read) read_once();
  if (!r.readable) return {false, std::nullopt};
  if (!r.whole) return read_and_look_up(name);
  std::optional<int64_t> size;
  for (std::size_t i = 0; i < r.count; ++i) {
    if (r.rows[i].name_text() != name) continue;
    size = r.rows[i].size;
    QUARN_TRACE("size=%lld\n", static_cast<long long>(*size));
  }
  // A disk plugged in while the call runs has its block directory but no
  // row in the list as it was read: the kernel lists it by now.
  if (!size) return read_and_look_up(name);
  return {true, size};
}

}  // namespace quarn::discovery
