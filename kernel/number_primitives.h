// The number primitives that classify, compare and combine numbers: predicates, order, arithmetic, division, rounding.
#pragma once

#include "kernel/module.h"
#include "kernel/value.h"

// The sum and the product of the numbers of an END-ended array, as + and * answer them.
Value NumberSum(const Value* args);
Value NumberProduct(const Value* args);

// Registers the 37 predicate, comparison and arithmetic primitives; called by the init hook of Kernel/Number.
void RegisterArithmeticPrimitives(Module& module);
