// Publishes the device table to the web interface as /var/www/xml/usb_info.xml.
//
// The web interface may read the report at any moment, so it never sees a
// half-written one: the document is written to a temporary file in the same
// directory, flushed to the disk and renamed over the report in one step.
#include <string_view>
#include <sys/stat.h>

#include "platform/files.h"
#include "quarn.h"
#include "report/usb_document.h"
#include "report/xml_sink.h"
#include "table/table.h"
#include "text/field.h"

namespace {

namespace pf = quarn::platform;
using quarn::report::XmlSink;

constexpr std::string_view kReportDir = "/var/www/xml";
constexpr std::string_view kReport = "/var/www/xml/usb_info.xml";
constexpr std::string_view kReportDraft = "/var/www/xml/.usb_info.xml.tmp";
constexpr mode_t kReportMode = 0644;

bool emit_to_fd(void* context, std::string_view text) {
  return pf::write_all(*static_cast<const int*>(context), text);
}

bool something_mounted(const DeviceRecord& disk) {
  char name[QUARN_DEV_NAME_LEN + 1];
  quarn::text::copy_into(name, quarn::text::field_text(disk.map_dev));
  return Check_Storage_Mount_Exist(name) == 1;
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
  pf::Fd draft = pf::create_truncated(kReportDraft, kReportMode);
  if (!draft.ok()) return -1;
  int fd = draft.get();
  XmlSink out(emit_to_fd, &fd);
  quarn::report::write_document_head(out);
  int published = 0;
  for (DeviceRecord& disk : stor_info) {
    if (!quarn::has_disk(disk) || !quarn::report::is_published(disk, something_mounted(disk))) continue;
    quarn::report::apply_revision_rule(disk);
    quarn::report::write_usb_block(disk, out);
    ++published;
  }
  quarn::report::write_document_tail(out);
  const bool written = out.flush() && pf::sync_fd(fd);
  const bool closed = draft.close() == 0;

  if (published == 0) {
    pf::remove_path(kReportDraft);
    return remove_report();
  }
  // A failed write leaves the previous report in place rather than a cut one.
  if (!written || !closed || pf::rename_path(kReportDraft, kReport) != 0) {
    pf::remove_path(kReportDraft);
    return -1;
  }
  pf::sync_dir(kReportDir);
  return 0;
}

}  // extern "C"
