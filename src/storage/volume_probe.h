// The device argument each volume probe gives blkid, and how its answer is
// stored and traced: one place for the single calls and the pass's batch, so
// both run blkid on the same devices and leave the same bytes and trace.
#pragma once

#include <span>
#include <string_view>

namespace quarn::storage {

// The argument LIB_Get_USB_LABEL gives for a kernel name; false when the
// label is not probed (it is then "N/A").
bool label_probe_arg(std::span<char> out, std::string_view dev);

// The argument Get_Filesystem_Type gives for a device path; false when the
// type is not probed (it is then "unknown").
bool type_probe_arg(std::span<char> out, std::string_view path);

// Whether the partition scan asks for the type of a kernel name at all (a
// name with a '/' is typed "unknown" without a probe or a trace line), and
// the path it asks with.
bool partition_type_path(std::span<char> out, std::string_view name);

// The answers written into a caller's field, whole or cut to its width.
void store_label(char* out, std::string_view label);
void store_type(char* out, std::string_view type);

// The trace lines of the two probes.
void trace_label(const char* out);
void trace_type(const char* path, const char* out);

}  // namespace quarn::storage
