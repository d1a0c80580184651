// Whether the disks of the table are mounted, as Check_Storage_Mount_Exist
// answers for each map_dev, from one read of the mount table. A scan that
// asks about every disk read the whole table once per disk; on an appliance
// with many shares that was a large part of a full pass.
#pragma once

#include <span>
#include <string_view>

#include "quarn.h"

namespace quarn::storage {

// For each name, the answer of Check_Storage_Mount_Exist (1 as true), from
// one read of the mount table. The spans have the same size.
void mounted_devices(std::span<const std::string_view> names, std::span<bool> mounted);

// The answers for the records of stor_info, read at the first question and
// given from that read afterwards, so a scan that needs none reads nothing.
// One object lives for one scan.
class TableMounts {
 public:
  bool mounted(int index);

 private:
  bool read_ = false;
  bool mounted_[MAX_USB_DEVICES] = {};
};

}  // namespace quarn::storage
