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

// The first record whose serial is exactly this (normalised, non-empty) one;
// -1 when none is.
int serial_match(std::span<const DeviceRecord> table, std::string_view serial);

// The records that some storage device of the list names by its exact serial,
// whether it comes before or after the device being matched.
class SerialClaims {
 public:
  void note(std::span<const DeviceRecord> table, std::string_view serial);
  bool claimed(int index) const;

 private:
  bool claimed_[MAX_USB_DEVICES] = {};
};

// The record for a device with these (normalised) serial and product texts,
// or -1. An exact serial match anywhere in the table wins. Only without one
// does the product decide, and then never for a record whose serial another
// device of the list gives: buyers pair identical drives, and a product
// match must not hand one drive's identity to its twin. Among the others of
// that product it prefers one without a serial of its own (the twin it
// stands for has none either), then any that no other device has taken yet,
// then the first. Empty texts never match.
int find_record(std::span<const DeviceRecord> table, std::string_view serial, std::string_view product,
                const RecordClaims& claims, const SerialClaims& serials, int block);

}  // namespace quarn::discovery
