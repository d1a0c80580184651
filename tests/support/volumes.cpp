#include "support/volumes.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace quarn::test {

namespace {

void shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

}  // namespace

void make_vfat(const Fixture& fx, const std::string& dev, const std::string& label) {
  fx.mkdir("/dev");
  shell("mkfs.vfat -C -n '" + label + "' " + fx.host_path(dev) + " 1024 >/dev/null");
}

void make_ext4(const Fixture& fx, const std::string& dev, const std::string& label) {
  fx.mkdir("/dev");
  shell("truncate -s 2M " + fx.host_path(dev) + " && mkfs.ext4 -q -F -L '" + label + "' " + fx.host_path(dev));
}

BlkidCacheInRoot::BlkidCacheInRoot(const Fixture& fx) {
  ::setenv("BLKID_FILE", fx.host_path("/blkid.tab").c_str(), 1);
}

BlkidCacheInRoot::~BlkidCacheInRoot() { ::unsetenv("BLKID_FILE"); }

}  // namespace quarn::test
