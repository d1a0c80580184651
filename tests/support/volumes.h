// Small real file systems at a fixture root's /dev paths, for the machine's
// own blkid to probe.
#pragma once

#include <string>

#include "support/fixture.h"

namespace quarn::test {

// mkfs.vfat / mkfs.ext4 images of 1 MiB and 2 MiB with the given label.
void make_vfat(const Fixture& fx, const std::string& dev, const std::string& label);
void make_ext4(const Fixture& fx, const std::string& dev, const std::string& label);

// blkid caches what it probed; the scope keeps that cache inside the fixture.
class BlkidCacheInRoot {
 public:
  explicit BlkidCacheInRoot(const Fixture& fx);
  ~BlkidCacheInRoot();
};

}  // namespace quarn::test
