// The special words and the special forms of the evaluator: forms that do not evaluate all arguments.
#pragma once

#include "kernel/value.h"

class Module;

typedef Value (*SpecialWordFunction)(Value op, Value args, Value form);

// The handler of a special word (tag 0x20 to 0x36), called with the argument forms and the form.
SpecialWordFunction SpecialWordHandler(Value word);
Value EvalOr(Value forms);
Value EvalAnd(Value forms);
// Binds the special-word names and registers the special forms.
void RegisterSpecialForms(Module& module);
