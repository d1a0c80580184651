// Volume label and file-system type, as blkid reads them from the device.
#include "storage/volume_probe.h"

#include <cstring>

#include "platform/device_arg.h"
#include "platform/process.h"
#include "platform/root.h"
#include "quarn.h"
#include "storage/blkid_line.h"
#include "text/field.h"
#include "trace/trace.h"

namespace {

namespace pf = quarn::platform;
namespace st = quarn::storage;
using quarn::text::c_text;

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

namespace quarn::storage {

// A bare kernel name: one with a '/' would send blkid to another file.
bool label_probe_arg(std::span<char> out, std::string_view dev) { return pf::device_tool_path(out, dev); }

// Only a device path is probed: a text starting with '-' would reach blkid
// as an option (-c FILE makes it write its cache there).
bool type_probe_arg(std::span<char> out, std::string_view path) {
  return path.starts_with('/') && pf::tool_path(out, path);
}

bool partition_type_path(std::span<char> out, std::string_view name) {
  return name.find('/') == std::string_view::npos &&
         text::format_into(out, "/dev/%.*s", static_cast<int>(name.size()), name.data());
}

void store_label(char* out, std::string_view label) { text::copy_into(std::span(out, QUARN_TEXT_LEN), label); }
void store_type(char* out, std::string_view type) { text::copy_into(std::span(out, QUARN_FS_TYPE_LEN), type); }

void trace_label(const char* out) { QUARN_TRACE("label=%s\n", out); }
void trace_type(const char* path, const char* out) { QUARN_TRACE("%s fs=%s\n", path ? path : "", out); }

}  // namespace quarn::storage

extern "C" {

void LIB_Get_USB_LABEL(const char* dev, char* out) {
  if (!out) return;
  char device_arg[pf::kPathMax];
  char line[st::kBlkidLineLen];
  std::string_view label = st::kNoLabel;
  if (st::label_probe_arg(device_arg, c_text(dev))) {
    const char* const argv[] = {"blkid", "-s", "LABEL", device_arg, nullptr};
    label = st::label_text(first_blkid_line(argv, line), device_arg);
  }
  st::store_label(out, label);
  st::trace_label(out);
}

void Get_Filesystem_Type(const char* path, char* out) {
  if (!out) return;
  char device_arg[pf::kPathMax];
  char line[st::kBlkidLineLen];
  std::string_view type = st::kUnknownType;
  if (st::type_probe_arg(device_arg, c_text(path))) {
    const char* const argv[] = {"blkid", device_arg, nullptr};
    type = st::fs_type_text(first_blkid_line(argv, line), device_arg);
  }
  st::store_type(out, type);
  st::trace_type(path, out);
}

}  // extern "C"
