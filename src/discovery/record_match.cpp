#include "discovery/record_match.h"

#include "table/table.h"
#include "text/field.h"

namespace quarn::discovery {
namespace {

// What the host scan stores for a device without a serial.
bool without_serial(const DeviceRecord& record) {
  const std::string_view serial = text::field_text(record.serial_num);
  return serial.empty() || serial == "None";
}

}  // namespace

RecordClaims::RecordClaims() {
  for (int& owner : owner_) owner = -1;
}

void RecordClaims::claim(int index, int block) {
  if (valid_index(index)) owner_[index] = block;
}

bool RecordClaims::taken_by_other(int index, int block) const {
  return valid_index(index) && owner_[index] >= 0 && owner_[index] != block;
}

int serial_match(std::span<const DeviceRecord> table, std::string_view serial) {
  if (serial.empty()) return -1;
  const int n = static_cast<int>(table.size());
  for (int i = 0; i < n; ++i)
    if (text::field_text(table[i].serial_num) == serial) return i;
  return -1;
}

void SerialClaims::note(std::span<const DeviceRecord> table, std::string_view serial) {
  const int i = serial_match(table, serial);
  if (valid_index(i)) claimed_[i] = true;
}

bool SerialClaims::claimed(int index) const { return valid_index(index) && claimed_[index]; }

int find_record(std::span<const DeviceRecord> table, std::string_view serial, std::string_view product,
                const RecordClaims& claims, const SerialClaims& serials, int block) {
  if (const int i = serial_match(table, serial); i >= 0) return i;
  if (product.empty()) return -1;
  const int n = static_cast<int>(table.size());
  int first = -1;
  int first_free = -1;
  for (int i = 0; i < n; ++i) {
    if (text::field_text(table[i].product) != product || serials.claimed(i)) continue;
    if (first < 0) first = i;
    if (claims.taken_by_other(i, block)) continue;
    if (without_serial(table[i])) return i;
    if (first_free < 0) first_free = i;
  }
  return first_free >= 0 ? first_free : first;
}

}  // namespace quarn::discovery
