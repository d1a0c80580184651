// The kernel's USB device list, /proc/bus/usb/devices (or its debugfs copy on
// kernels without usbfs), as the library reads it: pieces of at most 127
// characters, each handled as a line of its own, put through nine substring
// tests in a fixed order. The correlation and the
// manufacturing scan share this reading; they differ only in what they do at
// an active storage interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/files.h"
#include "quarn.h"

namespace quarn::discovery {

inline constexpr std::size_t kUsbListPieceLen = 128;

// What the list has told about the device being read. The numbers and ids
// carry over from one device block to the next until a block's own lines
// overwrite them; the texts are cleared at each block.
struct UsbDeviceFacts {
  int32_t bus = 0;
  int32_t level = 0;
  int32_t parent = 0;
  int32_t port = 0;
  int32_t count = 0;
  int32_t dev = 0;
  int32_t speed = 0;
  int32_t max_children = 0;
  uint32_t vendor_id = 0;
  uint32_t product_id = 0;
  char release[QUARN_SHORT_TEXT_LEN] = "";
  char manufacturer[QUARN_TEXT_LEN] = "";
  char product[QUARN_TEXT_LEN] = "";
  char serial[QUARN_TEXT_LEN] = "";
  char version[QUARN_SHORT_TEXT_LEN] = "";
};

struct UsbListEvents {
  bool block_start = false;        // the piece holds "T:"
  // A hexadecimal serial was decoded into facts().serial. The parser traces
  // nothing: the consumer emits its trace line where it belongs.
  bool serial_decoded = false;
  bool storage_class = false;      // it holds "08(stor.)" and so sets the mark
  bool storage_interface = false;  // "I:*" with the storage mark set
};

class UsbListParser {
 public:
  // Applies the nine tests to one piece, in order. Reported events happen in
  // that order too: a block start comes before a storage interface.
  UsbListEvents feed(std::string_view piece);

  const UsbDeviceFacts& facts() const { return facts_; }
  bool storage_mark() const { return storage_mark_; }
  // The consumer decides whether an interface used the mark up.
  void clear_storage_mark() { storage_mark_ = false; }

 private:
  void start_block();
  UsbDeviceFacts facts_;
  bool storage_mark_ = false;
};

// The list under the root, piece by piece: /proc/bus/usb/devices, or, when
// that does not exist (kernels since 3.5 have no usbfs there), the same text
// at /sys/kernel/debug/usb/devices, which a trace line then names.
class UsbListFile {
 public:
  UsbListFile();
  bool ok() const { return file_.ok(); }
  bool failed() const { return file_.failed(); }
  std::optional<std::string_view> next_piece() { return file_.lines().next_piece(piece_); }

 private:
  bool from_debugfs_;
  platform::TextFile file_;
  char piece_[kUsbListPieceLen];
};

}  // namespace quarn::discovery
