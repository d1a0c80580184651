// Aligned columns for a person at a terminal: one row per disk, its shares
// indented below it.
#include <algorithm>
#include <cstdio>

#include "output.h"
#include "quarn.h"

namespace quarn::cli {
namespace {

constexpr std::uint32_t kCameraVendorId = 0x2672;
constexpr const char* kGap = "  ";
constexpr const char* kShareIndent = "      ";

// Device texts reach a terminal here: control characters (an escape
// sequence in a vendor string) are shown as '?', never sent.
std::string printable(const std::string& text) {
  if (text.empty()) return "-";
  std::string out = text;
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return out;
}

// Columns count characters, not bytes, so UTF-8 text lines up.
std::size_t width_of(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string human_size(std::uint64_t kib) {
  char buf[32];
  if (kib >= 1024ULL * 1024ULL)
    std::snprintf(buf, sizeof buf, "%.2f GB", static_cast<double>(kib) / (1024.0 * 1024.0));
  else
    std::snprintf(buf, sizeof buf, "%.2f MB", static_cast<double>(kib) / 1024.0);
  return buf;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string note_of(const Disk& d) {
  std::string note;
  const auto add = [&](const std::string& what) {
    if (!note.empty()) note += ", ";
    note += what;
  };
  if (d.map_dev.empty()) add("no block device");
  if (!d.password_hint.empty()) add("hint \"" + d.password_hint + "\"");
  if (d.vendor_id == kCameraVendorId) add("camera");
  // The library decided with its own ids; name the drives by the same ones.
  const QuarnBuildInfo& build = *quarn_build_info();
  if (d.vendor_id == build.house_vendor_id) {
    if (d.product_id == build.dual_disk_product_id)
      add(d.second_disk ? "two-disk enclosure, disk 2" : "two-disk enclosure, disk 1");
    else
      add("house drive");
  }
  return note.empty() ? note : printable(note);
}

std::vector<std::string> disk_row(const Disk& d) {
  std::string speed = d.usb_speed;
  if (!speed.empty() && speed != "unknow") speed += " Mb/s";
  std::string port = d.bus != 0 ? std::to_string(d.bus) + "/" + std::to_string(d.port) : "";
  return {printable(d.map_dev),   printable(d.size_text),          printable(d.manufacturer),
          printable(d.product),   printable(d.serial),             printable(port),
          printable(speed),       printable(trimmed(d.usb_version)), printable(d.lock_state),
          d.sleep_timer ? "yes" : "no", note_of(d)};
}

std::vector<std::string> share_row(const Share& s) {
  return {"share " + printable(s.share_name), printable(s.part_dev), "label " + printable(s.label),
          printable(s.fs_type), human_size(s.size_kib), printable(s.base_path)};
}

using Rows = std::vector<std::vector<std::string>>;

std::vector<std::size_t> widths_of(const Rows& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], width_of(row[i]));
  }
  return widths;
}

std::string render(const std::vector<std::string>& row, const std::vector<std::size_t>& widths) {
  std::string line;
  for (std::size_t i = 0; i < row.size(); ++i) {
    line += row[i];
    if (i + 1 < row.size()) line += std::string(widths[i] - width_of(row[i]), ' ') + kGap;
  }
  line.erase(line.find_last_not_of(' ') + 1);
  return line + "\n";
}

std::string footer(const std::vector<Disk>& disks, const Context& context) {
  std::string text = "\n" + std::to_string(disks.size()) + (disks.size() == 1 ? " record" : " records");
  text += context.root.empty() ? " on this system" : " under " + context.root;
  text += "\n";
  if (context.command == "scan") {
    if (context.report)
      text += "report written to " + *context.report + "\n";
    else
      text += "no report: no disk is mounted, locked or a camera, so the report file was removed\n";
  }
  return text;
}

}  // namespace

std::string format_table(const std::vector<Disk>& disks, const Context& context) {
  if (disks.empty()) return "no USB disks found" + footer(disks, context);
  Rows disk_rows{{"DISK", "SIZE", "VENDOR", "MODEL", "SERIAL", "BUS/PORT", "SPEED", "VERSION",
                  "LOCK", "SLEEP", "NOTE"}};
  Rows share_rows;
  for (const Disk& d : disks) {
    disk_rows.push_back(disk_row(d));
    for (const Share& s : d.shares) share_rows.push_back(share_row(s));
  }
  const auto disk_widths = widths_of(disk_rows);
  const auto share_widths = widths_of(share_rows);
  std::string out = render(disk_rows[0], disk_widths);
  std::size_t row = 1;
  for (const Disk& d : disks) {
    out += render(disk_rows[row++], disk_widths);
    for (const Share& s : d.shares) out += kShareIndent + render(share_row(s), share_widths);
  }
  return out + footer(disks, context);
}

}  // namespace quarn::cli
