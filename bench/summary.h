// The pass against its floor summed up: one table per family of sizes and
// how the cost grows from one disk to fourteen.
#pragma once

#include <map>
#include <string>
#include <tuple>

#include "pass_vs_floor.h"

namespace quarn::bench {

class Summary {
 public:
  // family: PassVsFloor (stand-ins) or RealBlkid.
  void add(const std::string& family, int disks, int parts, const PassFigures& f);
  void print() const;

 private:
  struct Size {
    std::string family;
    int disks;
    int parts;
    bool operator<(const Size& o) const {
      return std::tie(family, disks, parts) < std::tie(o.family, o.disks, o.parts);
    }
  };
  void growth() const;

  std::map<Size, PassFigures> figures_;
};

}  // namespace quarn::bench
