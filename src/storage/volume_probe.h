// Volume label and file-system type of a partition, as blkid reads them from
// the device named by its kernel name.
#pragma once

#include <span>
#include <string_view>

namespace quarn::storage {

// The label, or the no-label text when there is none or the name is no
// kernel name.
void probe_label(std::string_view kernel_name, std::span<char> out);

// The file-system type, or the unknown-type text.
void probe_fs_type(std::string_view kernel_name, std::span<char> out);

}  // namespace quarn::storage
