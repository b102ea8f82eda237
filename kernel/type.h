// Type names of values: type-of and type?.
#pragma once

#include "kernel/value.h"

// The type name symbol of a value; kernel error 2 for tags without a name.
Value TypeOf(Value v);
bool IsOfType(Value v, Value typeSymbol);
