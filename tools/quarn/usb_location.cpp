#include "usb_location.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <utility>

namespace quarn::cli {
namespace {

std::optional<int> number_of(std::string_view text) {
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || n <= 0) return std::nullopt;
  return n;
}

std::optional<int> attribute_number(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text;
  if (!(in >> text)) return std::nullopt;
  return number_of(text);
}

}  // namespace

std::optional<UsbPlace> parse_usb_path(std::string_view name) {
  const auto dash = name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  UsbPlace place;
  const auto bus = number_of(name.substr(0, dash));
  if (!bus) return std::nullopt;
  place.bus = *bus;
  std::string_view rest = name.substr(dash + 1);
  while (true) {
    const auto dot = rest.find('.');
    const auto port = number_of(rest.substr(0, dot));
    if (!port) return std::nullopt;
    place.ports.push_back(*port);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return place;
}

void add_usb_paths(std::vector<Disk>& disks, const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::pair<int, int>, std::string> by_numbers;
  std::error_code ec;
  for (fs::directory_iterator it(root + "/sys/bus/usb/devices", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!parse_usb_path(name)) continue;
    const auto bus = attribute_number(it->path() / "busnum");
    const auto dev = attribute_number(it->path() / "devnum");
    if (bus && dev) by_numbers.emplace(std::pair(*bus, *dev), name);
  }
  for (Disk& d : disks) {
    const auto found = by_numbers.find({d.bus, d.dev});
    if (found != by_numbers.end()) d.usb_path = found->second;
  }
}

}  // namespace quarn::cli
