// Publishes the device table to the web interface as /var/www/xml/usb_info.xml.
//
// The web interface may read the report at any moment, so it never sees a
// half-written one: the document is written to a draft in the same
// directory, flushed to the disk and renamed over the report in one step.
// Passes run in several processes at once (the hot-plug handler, the web
// interface), so each writes a draft of its own: the last rename wins, and
// every version published is one whole save.
#include <string_view>
#include <sys/stat.h>

#include "platform/files.h"
#include "quarn.h"
#include "report/usb_document.h"
#include "report/xml_sink.h"
#include "storage/table_mounts.h"
#include "table/table.h"
#include "text/field.h"

namespace {

namespace pf = quarn::platform;
using quarn::report::XmlSink;

constexpr std::string_view kReport = "/var/www/xml/usb_info.xml";
constexpr mode_t kReportMode = 0644;

// The document is made in this before it is written: 14 disks of 16
// partitions go out in one write, 14 of 127 in a handful. Static, as the
// save's stack is nearly all taken by its callees; each save starts it
// afresh, and nothing of it is read before it is written.
char g_document[64 * 1024];

bool emit_to_fd(void* context, std::string_view text) {
  return pf::write_all(*static_cast<const int*>(context), text);
}

// With nothing to publish the report must not exist. A report that is
// already absent is that outcome too, not a failure.
int remove_report() {
  struct stat st;
  if (!pf::lstat_path(kReport, st)) return 0;
  return pf::remove_path(kReport) == 0 ? 0 : -1;
}

}  // namespace

extern "C" {

int LIB_Save_USB_Information(void) {
  char draft_path[pf::kPathMax];
  if (!pf::per_writer_draft(kReport, draft_path)) return -1;
  pf::Draft draft(draft_path, kReport, kReportMode);
  if (!draft.ok()) return -1;
  int fd = draft.fd();
  XmlSink out(emit_to_fd, &fd, g_document);
  quarn::report::write_document_head(out);
  int published = 0;
  quarn::storage::TableMounts mounts;
  for (int i = 0; i < MAX_USB_DEVICES; ++i) {
    DeviceRecord& disk = stor_info[i];
    if (!quarn::has_disk(disk) || !quarn::report::is_published(disk, mounts.mounted(i))) continue;
    quarn::report::apply_revision_rule(disk);
    quarn::report::write_usb_block(disk, out);
    ++published;
  }
  quarn::report::write_document_tail(out);
  if (published == 0) {
    draft.discard();
    return remove_report();
  }
  // A failed write leaves the previous report in place rather than a cut one.
  return out.flush() && draft.publish() ? 0 : -1;
}

}  // extern "C"
