// Which record of the host scan a listed USB storage device belongs to.
#pragma once

#include <span>
#include <string_view>

#include "quarn.h"

namespace quarn::discovery {

// The records that devices of one pass over the list have matched, each with
// the device block that took it.
class RecordClaims {
 public:
  RecordClaims();
  void claim(int index, int block);
  bool taken_by_other(int index, int block) const;

 private:
  int owner_[MAX_USB_DEVICES];
};

// The record for a device with these (normalised) serial and product texts,
// or -1. An exact serial match anywhere in the table wins: buyers pair
// identical drives, and a product match must not hand one drive's identity to
// its twin. Only without one does the product decide, and then the first
// record of that product that no other device has taken yet, or the first of
// that product when all are taken. Empty texts never match.
int find_record(std::span<const DeviceRecord> table, std::string_view serial, std::string_view product,
                const RecordClaims& claims, int block);

}  // namespace quarn::discovery
