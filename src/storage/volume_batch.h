// Labels and file-system types of every partition of a pass from one start of
// blkid: `blkid -c /dev/null DEV...`, each device path one argument. A start
// of the real blkid costs milliseconds, and with its cache it reads, checks
// and rewrites the whole cache file every time, so two starts per partition
// made a pass slow and its cost grow with the square of the partitions. The
// cache is left out because the batch probes every device anyway; its output
// is the same.
//
// Each device gets exactly what LIB_Get_USB_LABEL and Get_Filesystem_Type
// would give it: its line in the batch's output is the line `blkid DEV`
// prints, and the line `blkid -s LABEL DEV` would print is that line's LABEL
// pair behind the device; both are read as the single calls read their own
// line, cut where they cut it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/lines.h"
#include "quarn.h"
#include "storage/blkid_line.h"

namespace quarn::storage {

// What the two single calls answer for device, from the device's line of
// the batch (read whole, and begun by the device and ": ", as the batch
// found it). label_line is scratch of kBlkidLineLen bytes.
// blkid prints the control byte 0x1C as `^\`, and `^\"` is then either that
// byte before a closing quote or a caret before an escaped quote: a line
// holding `^\` may hide where the LABEL pair is, and is answered by the
// single calls instead (ambiguous; label and type are then left empty).
struct VolumeAnswer {
  std::string_view label;
  std::string_view type;
  bool ambiguous;
};
VolumeAnswer answer_from_line(std::string_view line, std::string_view device, std::span<char> label_line);

// The devices of one pass. Its storage is static and sized for a full table
// (14 disks x 128 partitions): the library keeps no heap, and the pass is too
// large for the stack. One object serves one call of one thread, which is the
// library's contract.
class VolumeBatch {
 public:
  static constexpr std::size_t kMaxDevices = MAX_USB_DEVICES * MAX_PARTITIONS;
  // The device paths of one start, NULs included. Full, a device is asked
  // about by the single calls instead (only with a root longer than about 60
  // characters and every partition of the table in use).
  static constexpr std::size_t kArgBytes = 128 * 1024;
  // Batch lines are read up to this; a longer line (blkid prints no such
  // line) has its device asked about by the single calls.
  static constexpr std::size_t kLineLen = 4096;

  // Empties the batch.
  void clear();
  // Queues the partition `name` (a kernel name). Its answers are written into
  // label and type (fields of QUARN_TEXT_LEN and QUARN_FS_TYPE_LEN bytes) by
  // run(), or left to the single calls when alone(index) says so. The index
  // of the device, in the order of the calls.
  std::size_t add(std::string_view name, char* label, char* type);
  // One start of blkid for every queued device that is probed; devices it
  // prints nothing for get "N/A" and "unknown", as the single calls give.
  void run();
  // Reads the output of the batch's start, as run() does.
  void take_output(platform::LineReader& lines);
  bool alone(std::size_t index) const { return devices_[index].alone; }

 private:
  struct Device {
    uint32_t path_at;  // in args_
    uint16_t path_len;
    bool alone;
    bool answered;
    char* label;
    char* type;
  };
  bool in_start(const Device& d) const { return d.path_len > 0 && !d.alone; }
  std::string_view path(const Device& d) const { return std::string_view(args_ + d.path_at, d.path_len); }
  // The waiting device a line is about; count_ when none.
  std::size_t find(std::string_view line);
  void store(Device& d, std::string_view label, std::string_view type);

  Device devices_[kMaxDevices];
  std::size_t count_;
  // Devices come back in the order they were given: the search for a line's
  // device starts behind the last one found.
  std::size_t cursor_;
  char args_[kArgBytes];
  std::size_t args_used_;
  const char* argv_[kMaxDevices + 4];
  char line_[kLineLen];
  char label_line_[kBlkidLineLen];
};

}  // namespace quarn::storage
