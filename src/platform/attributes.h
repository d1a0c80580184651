// Kernel attribute files (sysfs): one short line each. A missing attribute is
// an answer of its own (the device has none, or is gone); one that exists but
// cannot be read is another, which callers may want to tell apart.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quarn::platform {

enum class AttrStatus { ok, absent, unreadable };

struct AttrLine {
  AttrStatus status = AttrStatus::absent;
  std::string_view text;  // the first line, its end cleaned; empty unless ok
  bool ok() const { return status == AttrStatus::ok; }
};

// The first piece (at most buf.size()-1 characters) of the attribute's first
// line, without the white space and control characters at its end.
AttrLine read_attr_line(std::string_view path, std::span<char> buf);

struct AttrDecimal {
  AttrStatus status = AttrStatus::absent;
  std::optional<int32_t> value;  // as %d reads the line; none when it holds no number
};

AttrDecimal read_attr_decimal(std::string_view path);

}  // namespace quarn::platform
