// The mathematical, complex, conversion and bit primitives of numbers, and the kernel's pseudo-random generator.
#pragma once

#include <cstdint>

#include "kernel/module.h"

// A 32-bit linear congruential generator: state * 214013 + 2531011 from the state 1, yielding
// bits 16 to 30 of the state (0 to 32767).
class RandomGenerator {
 public:
  static constexpr int32_t kMax = 32767;  // the largest value a step yields

  int32_t Next();

 private:
  uint32_t state_ = 1;
};

// The next value of the program's one generator, which random and the transition effects share;
// nothing reseeds it.
int32_t NextRandom();

// Registers the 31 mathematical, complex, conversion, bit and growth primitives; called by the init
// hook of Kernel/Number.
void RegisterMathPrimitives(Module& module);
