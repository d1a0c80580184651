// The device report read by the web interface: its text, and the rules that
// decide what goes into it. Pure functions over records, no I/O.
#pragma once

#include "quarn.h"
#include "report/xml_sink.h"

namespace quarn::report {

void write_document_head(XmlSink& out);
void write_document_tail(XmlSink& out);
// One <usb> block with the record's present partitions.
void write_usb_block(const DeviceRecord& disk, XmlSink& out);

// Whether a disk with a block device is shown: something of it is mounted,
// it is locked by its password (so the user can unlock it), or it is a camera.
bool is_published(const DeviceRecord& disk, bool mounted);

// The maker's drives report their release as "10.12" where the web interface
// shows "1.012": the second and third characters change places, in the
// record itself, so the next report finds no '.' third and leaves it.
void apply_revision_rule(DeviceRecord& disk);

}  // namespace quarn::report
