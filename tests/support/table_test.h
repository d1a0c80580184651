// The base of every test that runs the library on a fixture root. The device
// table is the process's own and the library never clears it, so each case
// starts from the all-zero table of a fresh process and leaves one behind.
#pragma once

#include <gtest/gtest.h>

#include "support/fixture.h"

namespace quarn::test {

class CleanTableTest : public testing::Test {
 protected:
  void SetUp() override { reset_table(); }
  void TearDown() override { reset_table(); }

  Fixture fx;
};

}  // namespace quarn::test
