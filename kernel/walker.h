// The code walker: compiles lambda, syntax, gamma and clause forms, giving variables their slots.
#pragma once

#include "kernel/value.h"

// A function, syntax or gamma value, or a compiled clause (count (new-clause . head) . body).
Value CompileForm(Value form);
// Sets a variable reference's relative depth and slot index.
void SetVariableAddress(Value variable, int depth, int index);
