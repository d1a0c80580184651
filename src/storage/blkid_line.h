// The first output line of blkid: `DEV: KEY="value" KEY="value" ...`.
#pragma once

#include <cstddef>
#include <string_view>

namespace quarn::storage {

// blkid's first line is read up to 255 characters.
inline constexpr std::size_t kBlkidLineLen = 256;

inline constexpr std::string_view kNoLabel = "N/A";
inline constexpr std::string_view kUnknownType = "unknown";

// The label of a `blkid -s LABEL` line: the text between its first and last
// double quote. "N/A" when the line is empty (no label), has no pair of
// quotes, or the label holds a character that is unusable in a share or path
// name (/ \ : * ? " < > |). Two quotes side by side give an empty label.
std::string_view label_text(std::string_view line);

// The value of the TYPE key of a `blkid DEV` line, or "unknown". The key is
// matched with its leading blank: SEC_TYPE and PTTYPE come before TYPE on real
// lines (FAT, partitioned disks) and must not be taken for it.
std::string_view fs_type_text(std::string_view line);

}  // namespace quarn::storage
