// The second stage of discovery: each active storage interface of the USB
// device list finds its record of the host scan and gives it its USB
// identity; a single unmatched device goes to a record without one; records
// of the two-disk enclosure then get their second disk.
#include <cstring>

#include "discovery/partition_sizes.h"
#include "discovery/record_match.h"
#include "discovery/usb_fields.h"
#include "discovery/usb_list.h"
#include "platform/files.h"
#include "build/maker_ids.h"
#include "table/table.h"
#include "text/device_text.h"
#include "text/field.h"
#include "trace/trace.h"

namespace {

namespace dc = quarn::discovery;
using quarn::text::field_text;

// What the list said that the pass acts on, in list order: an active
// interface line met while its block's storage mark was set, or a decoded
// serial, whose trace line goes between those of the interfaces around it.
struct ListEvent {
  enum class Kind { interface, decoded_serial } kind = Kind::interface;
  dc::UsbDeviceFacts facts;  // as the list told them up to that line
  int block = 0;
  // A "08(stor.)" line came after the block's previous such interface (or is
  // this one): the mark is set here even when that interface used it up.
  bool marked_since_previous = false;
};

// Whether a product-only match may take a record depends on the serials of
// devices listed after it, so events are acted on only once the list has
// been read, or once this many more have come after them.
constexpr int kLookahead = 16;

class EventQueue {
 public:
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == kLookahead; }
  void push(const ListEvent& item) { items_[(head_ + count_++) % kLookahead] = item; }
  const ListEvent& front() const { return items_[head_]; }
  void pop() {
    head_ = (head_ + 1) % kLookahead;
    --count_;
  }

 private:
  ListEvent items_[kLookahead];
  int head_ = 0;
  int count_ = 0;
};

class Correlation {
 public:
  // The parser's mark is never used up here: an interface that stays
  // unmatched leaves it set, and which ones do is known only when they are
  // decided. Each block's own mark is followed there instead.
  void feed(std::string_view piece) {
    const dc::UsbListEvents events = parser_.feed(piece);
    if (events.block_start) {
      ++block_;
      marked_ = false;
    }
    if (events.serial_decoded) queue(ListEvent::Kind::decoded_serial);
    if (events.storage_class) marked_ = true;
    if (!events.storage_interface) return;
    serials_.note(stor_info, field_text(parser_.facts().serial));
    queue(ListEvent::Kind::interface);
    marked_ = false;
  }

  void finish() {
    while (!pending_.empty()) act_on_front();
  }

  int unmatched() const { return unmatched_; }

 private:
  void queue(ListEvent::Kind kind) {
    if (pending_.full()) act_on_front();
    pending_.push({kind, parser_.facts(), block_, marked_});
  }

  void act_on_front() {
    const ListEvent& item = pending_.front();
    if (item.kind == ListEvent::Kind::decoded_serial) {
      quarn::text::trace_decoded_serial(field_text(item.facts.serial));
    } else {
      if (item.block != decided_block_) {
        decided_block_ = item.block;
        block_mark_ = false;
        block_matched_ = false;
      }
      block_mark_ = block_mark_ || item.marked_since_previous;
      if (block_mark_) attempt(item);
    }
    pending_.pop();
  }

  void attempt(const ListEvent& item) {
    const dc::UsbDeviceFacts& facts = item.facts;
    const int i = dc::find_record(stor_info, field_text(facts.serial), field_text(facts.product), claims_, serials_,
                                  item.block);
    if (i >= 0) {
      matched_ = i;
      block_matched_ = true;
      claims_.claim(i, item.block);
      give(stor_info[i], facts);
    } else if (block_matched_) {
      // A further interface of a device whose first one found its record.
      give(stor_info[matched_], facts);
    } else {
      if (unmatched_ == 0) dc::write_usb_fields(special_stor_info, facts);
      ++unmatched_;
      // The mark stays: a further active interface of this block tries again.
      return;
    }
    block_mark_ = false;
  }

  static void give(DeviceRecord& record, const dc::UsbDeviceFacts& facts) {
    dc::write_usb_fields(record, facts);
    dc::trace_usb_storage(facts, &record);
  }

  dc::UsbListParser parser_;
  EventQueue pending_;
  dc::SerialClaims serials_;
  dc::RecordClaims claims_;
  int block_ = 0;
  bool marked_ = false;
  int decided_block_ = -1;
  bool block_mark_ = false;
  bool block_matched_ = false;
  int matched_ = 0;
  int unmatched_ = 0;
};

// The USB identities of the table before the list is read. A list that fails
// part way is as unreadable as one that cannot be opened, so what it gave the
// records before the failure is put back, byte for byte.
class SavedIdentities {
 public:
  SavedIdentities() {
    for (int i = 0; i < MAX_USB_DEVICES; ++i) save(stor_info[i], saved_[i]);
    save(special_stor_info, saved_[MAX_USB_DEVICES]);
  }

  void restore() const {
    for (int i = 0; i < MAX_USB_DEVICES; ++i) put_back(saved_[i], stor_info[i]);
    put_back(saved_[MAX_USB_DEVICES], special_stor_info);
  }

 private:
  struct Identity {
    int32_t bus_num, usb_port, dev_num;
    uint32_t vendor_id, product_id;
    decltype(DeviceRecord::fw_ver) fw_ver;
    decltype(DeviceRecord::usb_version) usb_version;
    decltype(DeviceRecord::usb_speed) usb_speed;
    decltype(DeviceRecord::is_connected) is_connected;
  };

  static void save(const DeviceRecord& r, Identity& s) {
    s = {r.bus_num, r.usb_port, r.dev_num, r.vendor_id, r.product_id, {}, {}, {}, {}};
    std::memcpy(s.fw_ver, r.fw_ver, sizeof s.fw_ver);
    std::memcpy(s.usb_version, r.usb_version, sizeof s.usb_version);
    std::memcpy(s.usb_speed, r.usb_speed, sizeof s.usb_speed);
    std::memcpy(s.is_connected, r.is_connected, sizeof s.is_connected);
  }

  static void put_back(const Identity& s, DeviceRecord& r) {
    r.bus_num = s.bus_num;
    r.usb_port = s.usb_port;
    r.dev_num = s.dev_num;
    r.vendor_id = s.vendor_id;
    r.product_id = s.product_id;
    std::memcpy(r.fw_ver, s.fw_ver, sizeof s.fw_ver);
    std::memcpy(r.usb_version, s.usb_version, sizeof s.usb_version);
    std::memcpy(r.usb_speed, s.usb_speed, sizeof s.usb_speed);
    std::memcpy(r.is_connected, s.is_connected, sizeof s.is_connected);
  }

  Identity saved_[MAX_USB_DEVICES + 1];
};

// The one unmatched device of a pass goes to the first record that has no USB
// identity: a host-scan record that found no partner, or an empty record that
// the device tree walk completes by bus and device number.
void place_single_unmatched() {
  for (DeviceRecord& r : stor_info) {
    if (r.vendor_id != 0) continue;
    quarn::set_usb_identity(r, quarn::usb_identity_of(special_stor_info));
    return;
  }
}

// A record added here carries the same ids with second_disk 1, so the loop
// passes over it when it reaches it.
void add_second_disks() {
  for (int i = 0; i < MAX_USB_DEVICES; ++i) {
    const DeviceRecord& r = stor_info[i];
    if (r.vendor_id != quarn::kHouseVendorId || r.product_id != quarn::kDualDiskProductId || r.second_disk != 0)
      continue;
    char dev[QUARN_DEV_NAME_LEN];
    quarn::text::copy_into(dev, field_text(r.map_dev));
    QUARN_TRACE("New Vessa dev=%s\n", dev);
    Add_Corvana_Disk_Info(i);
  }
}

}  // namespace

extern "C" {

int LIB_Scan_Proc_USB_Storage_Info(void) {
  const quarn::discovery::SizeScope sizes;
  const bool mfg_mode = quarn::platform::exists("/tmp/mfg_mode");
  QUARN_TRACE("=====> LIB_Scan_Proc_USB_Storage_Info\n");
  const SavedIdentities before;
  Correlation correlation;
  // A list that cannot be opened reads as an empty one.
  dc::UsbListFile list;
  while (const auto piece = list.next_piece()) correlation.feed(*piece);
  correlation.finish();
  if (list.failed())
    before.restore();
  else if (correlation.unmatched() == 1)
    place_single_unmatched();
  if (!mfg_mode) add_second_disks();
  return 0;
}

}  // extern "C"
