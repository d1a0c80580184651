// Volume label and file-system type of a partition, as blkid reads them from
// the device named by its kernel name. The single probes and the pass's one
// blkid start (volume_batch.h) share the device argument, the way answers
// are stored and the trace, so both leave the same bytes and lines.
#pragma once

#include <span>
#include <string_view>

namespace quarn::storage {

// The label, or the no-label text when there is none or the name is no
// kernel name.
void probe_label(std::string_view kernel_name, std::span<char> out);

// The file-system type, or the unknown-type text.
void probe_fs_type(std::string_view kernel_name, std::span<char> out);

// The device argument both probes give blkid; false when they probe nothing
// (the answers are then the no-label and unknown-type texts).
bool probe_arg(std::span<char> out, std::string_view kernel_name);

// The probes' answers written into a caller's field, whole or cut to its
// width, and their trace lines (a name that is no kernel name gets no type
// line).
void store_answer(std::span<char> out, std::string_view answer);
void trace_label(const char* out);
void trace_fs_type(std::string_view kernel_name, const char* out);

}  // namespace quarn::storage
