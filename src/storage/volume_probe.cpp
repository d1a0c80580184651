// Volume label and file-system type, as blkid reads them from the device.
#include <cstring>
#include <span>
#include <string_view>

#include "platform/device_arg.h"
#include "platform/process.h"
#include "platform/root.h"
#include "quarn.h"
#include "storage/blkid_line.h"
#include "text/field.h"
#include "trace/trace.h"

namespace {

namespace pf = quarn::platform;
using quarn::text::c_text;
using quarn::text::copy_into;

// The first line blkid prints; empty when it prints nothing (no label, nothing
// on the device) or cannot be started.
std::string_view first_blkid_line(const char* const* argv, std::span<char> line) {
  std::memset(line.data(), 0, line.size());
  pf::ToolRun blkid(argv, pf::Stderr::inherit);
  if (!blkid.ok()) return {};
  const auto piece = blkid.lines().next_piece(line);
  blkid.finish();
  return piece ? *piece : std::string_view();
}

}  // namespace

extern "C" {

void LIB_Get_USB_LABEL(const char* dev, char* out) {
  if (!out) return;
  char device_arg[pf::kPathMax];
  char line[quarn::storage::kBlkidLineLen];
  std::string_view label = quarn::storage::kNoLabel;
  // A bare kernel name: one with a '/' would send blkid to another file.
  if (pf::device_tool_path(device_arg, c_text(dev))) {
    const char* const argv[] = {"blkid", "-s", "LABEL", device_arg, nullptr};
    label = quarn::storage::label_text(first_blkid_line(argv, line), device_arg);
  }
  copy_into(std::span(out, QUARN_TEXT_LEN), label);
  QUARN_TRACE("label=%s\n", out);
}

void Get_Filesystem_Type(const char* path, char* out) {
  if (!out) return;
  const std::string_view device = c_text(path);
  char device_arg[pf::kPathMax];
  char line[quarn::storage::kBlkidLineLen];
  std::string_view type = quarn::storage::kUnknownType;
  // Only a device path is probed: a text starting with '-' would reach blkid
  // as an option (-c FILE makes it write its cache there).
  if (device.starts_with('/') && pf::tool_path(device_arg, device)) {
    const char* const argv[] = {"blkid", device_arg, nullptr};
    type = quarn::storage::fs_type_text(first_blkid_line(argv, line), device_arg);
  }
  copy_into(std::span(out, QUARN_FS_TYPE_LEN), type);
  QUARN_TRACE("%s fs=%s\n", path ? path : "", out);
}

}  // extern "C"
