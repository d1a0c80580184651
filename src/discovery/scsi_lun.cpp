#include "discovery/scsi_lun.h"

#include "platform/dir.h"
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
  if (!text::format_into(path, "/sys/class/scsi_host/host%d/device/target%d:0:0/%d:0:0:%d/block", host,
                         host, host, lun))
    return;
  char line[kListingLineLen] = "";
  platform::first_entry(path, line);
  text::copy_into(name, text::trim_line_end(text::field_text(line)));
}

}  // namespace quarn::discovery
