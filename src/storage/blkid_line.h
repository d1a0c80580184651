// blkid's output for a device: `DEV: KEY="value" KEY="value" ...`, one line
// per device, the tags in probe order. Inside a value blkid writes `"` and `\`
// with a backslash before them, so a value can hold any text, ` TYPE=` too.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace quarn::storage {

// A device's line is read up to 255 characters.
inline constexpr std::size_t kBlkidLineLen = 256;

inline constexpr std::string_view kNoLabel = "N/A";
inline constexpr std::string_view kUnknownType = "unknown";

// The text after `device: `, where blkid's pairs start; nullopt when the line
// does not begin with the device it was asked about.
std::optional<std::string_view> blkid_pairs(std::string_view line, std::string_view device);

// The value of the first pair named key, as blkid wrote it (escapes kept).
// Pairs are read from the start up to the first text that is not a whole
// pair: a line cut short still gives the pairs before the cut, and text that
// is no pair hides everything behind it, so nothing inside a value can ever
// pass for a key. A value ends at the first quote that only a closing quote
// can be (the line's end or ` KEY="` behind it).
std::optional<std::string_view> blkid_value(std::string_view pairs, std::string_view key);

// blkid_value for each of keys (values of the same size), from one reading of
// the pairs.
void blkid_values(std::string_view pairs, std::span<const std::string_view> keys,
                  std::span<std::optional<std::string_view>> values);

// What label_text and fs_type_text make of the LABEL or TYPE value they read
// (nullopt: none), for a reader that read the value itself.
std::string_view label_from_value(std::optional<std::string_view> label);
std::string_view type_from_value(std::optional<std::string_view> type);

// The label of a `blkid -s LABEL device` line, or "N/A": no line (no label),
// no LABEL pair, or a label holding a character that is unusable in a share
// or path name (/ \ : * ? " < > |). An empty label stays empty.
std::string_view label_text(std::string_view line, std::string_view device);

// The TYPE value of a `blkid device` line, or "unknown" when there is none.
// A value holding a quote or a backslash (no file-system type is named so) is unknown too,
// so the type never holds a quote or a backslash.
std::string_view fs_type_text(std::string_view line, std::string_view device);

}  // namespace quarn::storage
