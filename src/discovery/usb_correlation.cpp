// The second stage of discovery: each active storage interface of the USB
// device list finds its record of the host scan and gives it its USB
// identity; a single unmatched device goes to a record without one; records
// of the two-disk enclosure then get their second disk.
#include "discovery/partition_sizes.h"
#include "discovery/record_match.h"
#include "discovery/usb_fields.h"
#include "discovery/usb_list.h"
#include "platform/files.h"
#include "table/ids.h"
#include "table/table.h"
#include "text/field.h"
#include "trace/trace.h"

namespace {

namespace dc = quarn::discovery;
using quarn::text::field_text;

class Correlation {
 public:
  void feed(std::string_view piece) {
    const dc::UsbListEvents events = parser_.feed(piece);
    if (events.block_start) {
      ++block_;
      block_matched_ = false;
    }
    if (events.storage_interface) attempt();
  }

  int unmatched() const { return unmatched_; }

 private:
  void attempt() {
    const dc::UsbDeviceFacts& facts = parser_.facts();
    const int i = dc::find_record(stor_info, field_text(facts.serial), field_text(facts.product), claims_, block_);
    if (i >= 0) {
      matched_ = i;
      block_matched_ = true;
      claims_.claim(i, block_);
      give(stor_info[i]);
    } else if (block_matched_) {
      // A further interface of a device whose first one found its record.
      give(stor_info[matched_]);
    } else {
      if (unmatched_ == 0) dc::write_usb_fields(special_stor_info, facts);
      ++unmatched_;
      // The mark stays: a further active interface of this block tries again.
      return;
    }
    parser_.clear_storage_mark();
  }

  void give(DeviceRecord& record) {
    dc::write_usb_fields(record, parser_.facts());
    dc::trace_usb_storage(parser_.facts(), &record);
  }

  dc::UsbListParser parser_;
  dc::RecordClaims claims_;
  int block_ = 0;
  bool block_matched_ = false;
  int matched_ = 0;
  int unmatched_ = 0;
};

// The one unmatched device of a pass goes to the first record that has no USB
// identity: a host-scan record that found no partner, or an empty record that
// the device tree walk completes by bus and device number.
void place_single_unmatched() {
  for (DeviceRecord& r : stor_info) {
    if (r.vendor_id != 0) continue;
    quarn::copy_usb_identity(r, special_stor_info);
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
  Correlation correlation;
  // A list that cannot be opened reads as an empty one.
  dc::UsbListFile list;
  while (const auto piece = list.next_piece()) correlation.feed(*piece);
  if (correlation.unmatched() == 1) place_single_unmatched();
  if (!mfg_mode) add_second_disks();
  return 0;
}

}  // extern "C"
