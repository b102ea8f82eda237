// Definitions: define, and making a definition's code permanent.
#pragma once

#include "kernel/value.h"

// Sets the permanent mark on every node reachable from value; kernel error 15 for a vector,
// array, object, class or foreign pointer on the way.
void MakePermanent(Value value);
