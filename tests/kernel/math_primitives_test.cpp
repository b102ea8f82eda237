// The pseudo-random generator: the classic runtime library's sequence from the state 1.
#include <gtest/gtest.h>

#include <cstdint>

#include "kernel/math_primitives.h"

namespace {

// The first values of the runtime library's generator without a seed, as every program using it saw them.
TEST(RandomGeneratorTest, YieldsTheClassicSequenceFromStateOne) {
  const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  RandomGenerator generator;
  for (int32_t value : expected) EXPECT_EQ(generator.Next(), value);
}

}  // namespace
