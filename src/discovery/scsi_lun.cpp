#include "discovery/scsi_lun.h"

#include "platform/dir.h"
#include "platform/scsi_paths.h"
#include "text/field.h"
#include "text/scan_format.h"

namespace quarn::discovery {
namespace {

constexpr std::size_t kLunPathLen = 1024;
constexpr std::size_t kListingLineLen = 80;

}  // namespace

void scsi_lun_block_name(int host, int lun, char (&name)[QUARN_DEV_NAME_LEN]) {
  name[0] = '\0';
  char path[kLunPathLen];
  if (!platform::scsi_block_dir(path, platform::kScsiHostClass, host, lun, platform::kScsiClassDevice)) return;
  char line[kListingLineLen] = "";
  platform::first_entry(path, line);
  // A name cut to the field is another device's, which the tools would then
  // probe for this disk: one that does not fit is no device.
  text::copy_whole(name, text::trim_line_end(text::field_text(line)));
}

}  // namespace quarn::discovery
