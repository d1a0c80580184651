#include "platform/attributes.h"

#include <cerrno>

#include "platform/files.h"
#include "text/field.h"
#include "text/scan_format.h"

namespace quarn::platform {
namespace {

constexpr std::size_t kAttrLineLen = 128;

}  // namespace

AttrLine read_attr_line(std::string_view path, std::span<char> buf) {
  if (!buf.empty()) buf[0] = '\0';
  errno = 0;
  Fd fd = open_read(path);
  if (!fd.ok()) {
    // A path too long to name (errno untouched) is no answer about the file.
    return {errno == ENOENT || errno == ENOTDIR ? AttrStatus::absent : AttrStatus::unreadable, {}};
  }
  LineReader lines(fd.get());
  const auto piece = lines.next_piece(buf);
  if (lines.failed()) {
    if (!buf.empty()) buf[0] = '\0';
    return {AttrStatus::unreadable, {}};
  }
  return {AttrStatus::ok, text::trim_line_end(piece ? *piece : std::string_view())};
}

AttrDecimal read_attr_decimal(std::string_view path) {
  char line[kAttrLineLen];
  const AttrLine attr = read_attr_line(path, line);
  if (!attr.ok()) return {attr.status, std::nullopt};
  return {AttrStatus::ok, text::parse_decimal(attr.text)};
}

}  // namespace quarn::platform
