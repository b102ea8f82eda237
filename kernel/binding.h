// Destructuring binding forms, and keyword arguments of primitives.
#pragma once

#include "kernel/value.h"

// The value after keyword in a rest array of alternating keys and values, or the default;
// kernel error 2 for a key without a value.
Value GetKeywordArg(Value keyword, const Value* array, Value dflt);
// Assigns a variable reference's slot or a symbol as seen from the current object; error 2 otherwise.
void AssignTarget(Value target, Value value);
