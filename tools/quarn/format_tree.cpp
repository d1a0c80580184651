// quarn scan --tree: bus, hubs and ports as the USB device tree has them,
// then each disk and its shares, drawn the way USB and block tree listings
// draw theirs.
#include <map>

#include "columns.h"
#include "output.h"
#include "text_cells.h"
#include "usb_location.h"

namespace quarn::cli {
namespace {

// A bus or port in the USB topology. The ordered map lists ports by number, not by order of
// discovery. The disk pointers refer into the vector given to format_tree and stay valid only
// while it does.
struct Node {
  std::string path;
  std::map<int, Node> ports;
  std::vector<const Disk*> disks;
};

struct Item {
  std::string text;
  std::vector<Item> children;
};

// Empty cells drop out together with their separator: "a", "", "b" gives "a  b", with one gap.
std::string joined(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += "  ";
    out += p;
  }
  return out;
}

// The heading must be one that find_column knows, as its result is dereferenced unchecked.
std::string value(const char* column, const Row& row, bool bytes) { return find_column(column)->value(row, bytes); }

// A null share makes the row speak for the whole disk; each share then gets its own row as a
// child. Lines pass through printable after joining, so every cell is covered.
Item disk_item(const Disk& d, bool bytes) {
  const Row row{&d, nullptr};
  const std::string maker = joined({value("VENDOR", row, bytes), value("MODEL", row, bytes)});
  Item item{printable(joined({d.map_dev.empty() ? "(no block device)" : d.map_dev, value("SIZE", row, bytes),
                              value("VID:PID", row, bytes), maker, value("SERIAL", row, bytes),
                              value("LOCK", row, bytes), value("NOTE", row, bytes)})),
            {}};
  for (const Share& s : d.shares) {
    const Row part{&d, &s};
    item.children.push_back({printable(joined({s.part_dev, value("SIZE", part, bytes), value("FSTYPE", part, bytes),
                                                value("LABEL", part, bytes), value("MOUNTPOINT", part, bytes)})),
                             {}});
  }
  return item;
}

Item port_item(int port, const Node& node, bool bytes) {
  // Only a port with deeper ports and no disk of its own is labelled: with a single disk at 1-1.4,
  // port 1 reads "hub" and port 4 does not.
  const bool hub = node.disks.empty() && !node.ports.empty();
  Item item{"port " + std::to_string(port) + ": " + node.path + (hub ? " hub" : ""), {}};
  for (const Disk* d : node.disks) item.children.push_back(disk_item(*d, bytes));
  for (const auto& [number, child] : node.ports) item.children.push_back(port_item(number, child, bytes));
  return item;
}

void draw(const Item& item, const std::string& prefix, bool last, bool top, std::string& out) {
  // A top item has no branch mark, and its children start at column zero.
  out += top ? item.text + "\n" : prefix + (last ? "\u2514\u2500 " : "\u251c\u2500 ") + item.text + "\n";
  // Below a last child the column stays blank; below the others a bar runs on to the next sibling.
  const std::string inner = top ? "" : prefix + (last ? "   " : "\u2502  ");
  for (std::size_t i = 0; i < item.children.size(); ++i)
    draw(item.children[i], inner, i + 1 == item.children.size(), false, out);
}

}  // namespace

std::string format_tree(const std::vector<Disk>& disks, const ViewOptions& view) {
  std::map<int, Node> buses;
  Item elsewhere{"not found in the USB device tree", {}};
  for (const Disk& d : disks) {
    const auto place = parse_usb_path(d.usb_path);
    if (!place) {
      elsewhere.children.push_back(disk_item(d, view.bytes));
      continue;
    }
    Node* node = &buses[place->bus];
    std::string path = std::to_string(place->bus) + "-";
    for (std::size_t i = 0; i < place->ports.size(); ++i) {
      path += (i ? "." : "") + std::to_string(place->ports[i]);
      // Missing levels are created on the way down. Bus 1 with ports 1 and 4 passes "1-1" and ends
      // at "1-1.4", where the disk is attached.
      node = &node->ports[place->ports[i]];
      node->path = path;
    }
    node->disks.push_back(&d);
  }
  std::string out;
  for (const auto& [bus, root] : buses) {
    Item item{"bus " + std::to_string(bus), {}};
    for (const auto& [port, node] : root.ports) item.children.push_back(port_item(port, node, view.bytes));
    draw(item, "", true, true, out);
  }
  if (!elsewhere.children.empty()) draw(elsewhere, "", true, true, out);
  return out;
}

}  // namespace quarn::cli
