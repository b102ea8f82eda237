// Lists as sets: inclusion, equality, intersection, union, difference and the removal of duplicates.
#pragma once

#include "kernel/value.h"

// Removes from the list, in place, every element whose key matches the key of an earlier one.
Value MakeSetInPlace(Value list, Value key, Value test);
