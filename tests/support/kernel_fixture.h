// A test fixture with the kernel memory laid out and every module inited, as the program has it.
#pragma once

#include <gtest/gtest.h>

#include "kernel/frame.h"

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Memory alone, without the modules: for tests of the zones and allocators.
class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};
