// Helpers of the number tests: kernel errors expected from native calls, and numbers from decimal text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kernel/big_integer.h"
#include "kernel/value.h"

// f must raise the kernel error code with the culprit; the error alert is answered with OK.
void ExpectKernelError(const std::function<void()>& f, int32_t code, Value culprit = NIL);
// f must raise the kernel error code; the culprit is not looked at.
void ExpectKernelErrorCode(const std::function<void()>& f, int32_t code);

// A BigInteger read from decimal text; the text must be valid.
BigInteger Big(const char* decimal);
// The decimal text of a BigInteger.
std::string Decimal(const BigInteger& b);
// The text of a number Value, as the printers write it.
std::string Text(Value number);
