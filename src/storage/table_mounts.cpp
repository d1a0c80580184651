/*
 * An index that valid_index refuses is false without starting the read; a map_dev changed after
 * the first valid question keeps its old answer.
 */
#include "storage/table_mounts.h"

#include "table/table.h"
#include "text/field.h"

namespace quarn::storage {

bool TableMounts::mounted(int index) {
  if (!valid_index(index)) return false;
  if (!read_) {
    std::string_view names[MAX_USB_DEVICES];
    for (int i = 0; i < MAX_USB_DEVICES; ++i) names[i] = text::field_text(stor_info[i].map_dev);
    mounted_devices(names, mounted_);
    read_ = true;
  }
  return mounted_[index];
}

}  // namespace quarn::storage
