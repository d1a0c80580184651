// Volume label and file-system type, as blkid reads them from the device.
#include <cstring>
#include <span>
#include <string_view>

#include "platform/device_arg.h"
#include "platform/process.h"
#include "platform/root.h"
#include "quarn.h"
#include "storage/blkid_line.h"
#include "storage/volume_probe.h"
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

namespace quarn::storage {

bool probe_arg(std::span<char> out, std::string_view kernel_name) { return pf::device_tool_path(out, kernel_name); }

void store_answer(std::span<char> out, std::string_view answer) { copy_into(out, answer); }

void trace_label(const char* out) { QUARN_TRACE("label=%s\n", out); }

void trace_fs_type(std::string_view kernel_name, const char* out) {
  // The name is looked at only with the trace on: two lines per partition.
  if (quarn::trace_on() && pf::is_kernel_name(kernel_name))
    QUARN_TRACE("/dev/%.*s fs=%s\n", static_cast<int>(kernel_name.size()), kernel_name.data(), out);
}

void probe_label(std::string_view kernel_name, std::span<char> out) {
  char device_arg[pf::kPathMax];
  char line[kBlkidLineLen];
  std::string_view label = kNoLabel;
  if (probe_arg(device_arg, kernel_name)) {
    const char* const argv[] = {"blkid", "-s", "LABEL", device_arg, nullptr};
    label = label_text(first_blkid_line(argv, line), device_arg);
  }
  store_answer(out, label);
  trace_label(out.data());
}

void probe_fs_type(std::string_view kernel_name, std::span<char> out) {
  char device_arg[pf::kPathMax];
  char line[kBlkidLineLen];
  std::string_view type = kUnknownType;
  if (probe_arg(device_arg, kernel_name)) {
    const char* const argv[] = {"blkid", device_arg, nullptr};
    type = fs_type_text(first_blkid_line(argv, line), device_arg);
  }
  store_answer(out, type);
  trace_fs_type(kernel_name, out.data());
}

}  // namespace quarn::storage

extern "C" {

void LIB_Get_USB_LABEL(const char* dev, char* out) {
  if (out) quarn::storage::probe_label(c_text(dev), std::span(out, QUARN_TEXT_LEN));
}

void Get_Filesystem_Type(const char* path, char* out) {
  if (!out) return;
  const std::string_view device = c_text(path);
  char device_arg[pf::kPathMax];
  char line[quarn::storage::kBlkidLineLen];
  std::string_view type = quarn::storage::kUnknownType;
  // Only a device path is probed: a text starting with '-' would reach blkid
  // as an option (-c FILE makes it write its cache there).
  if (device.starts_with('/') && pf::resolve(device, device_arg)) {
    const char* const argv[] = {"blkid", device_arg, nullptr};
    type = quarn::storage::fs_type_text(first_blkid_line(argv, line), device_arg);
  }
  copy_into(std::span(out, QUARN_FS_TYPE_LEN), type);
  QUARN_TRACE("%s fs=%s\n", path ? path : "", out);
}

}  // extern "C"
