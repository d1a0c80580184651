#include "text/field.h"
#include "discovery/host_file.h"

namespace quarn::discovery {

HostFileLine parse_host_line(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  // Only as much of the key as its buffer holds is searched.
  const std::string_view key = quarn::text::slice(line, 0, colon < kHostKeyLen - 1 ? colon : kHostKeyLen - 1);
  HostFileLine parsed;
  if (key.find("Vendor") != std::string_view::npos)
    parsed.key = HostKey::vendor;
  else if (key.find("Product") != std::string_view::npos)
    parsed.key = HostKey::product;
  else if (key.find("Serial Number") != std::string_view::npos)
    parsed.key = HostKey::serial;
  else
    return {};
  const std::size_t start = colon + 2;
  if (start < line.size()) parsed.value = quarn::text::slice(line, start, kHostValueLen - 1);
  return parsed;
}

}  // namespace quarn::discovery
