#include "platform/scsi_paths.h"

#include "text/field.h"

namespace quarn::platform {

bool scsi_block_dir(std::span<char> out, std::string_view parent, int host, int lun, std::string_view via) {
  return text::format_into(out, "%.*s/host%d%.*s/target%d:0:0/%d:0:0:%d/block", static_cast<int>(parent.size()),
                           parent.data(), host, static_cast<int>(via.size()), via.data(), host, host, lun);
}

}  // namespace quarn::platform
