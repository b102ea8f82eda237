// The equalities of the language (identity, eqv, equal), the truth constants and type predicates.
#pragma once

#include "kernel/value.h"

bool EqvValue(Value a, Value b);
// Structural equality; the rule is chosen by the tag of the first argument.
bool EqualValue(Value a, Value b);
