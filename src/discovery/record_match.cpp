#include "discovery/record_match.h"

#include "table/table.h"
#include "text/field.h"

namespace quarn::discovery {

RecordClaims::RecordClaims() {
  for (int& owner : owner_) owner = -1;
}

void RecordClaims::claim(int index, int block) {
  if (valid_index(index)) owner_[index] = block;
}

bool RecordClaims::taken_by_other(int index, int block) const {
  return valid_index(index) && owner_[index] >= 0 && owner_[index] != block;
}

int find_record(std::span<const DeviceRecord> table, std::string_view serial, std::string_view product,
                const RecordClaims& claims, int block) {
  const int n = static_cast<int>(table.size());
  if (!serial.empty()) {
    for (int i = 0; i < n; ++i)
      if (text::field_text(table[i].serial_num) == serial) return i;
  }
  if (product.empty()) return -1;
  int first_of_product = -1;
  for (int i = 0; i < n; ++i) {
    if (text::field_text(table[i].product) != product) continue;
    if (!claims.taken_by_other(i, block)) return i;
    if (first_of_product < 0) first_of_product = i;
  }
  return first_of_product;
}

}  // namespace quarn::discovery
