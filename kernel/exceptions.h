// The exceptions by which throw, catch and quit travel through native code.
#pragma once

#include "kernel/value.h"

// The end of the program in order: the exit hooks run, then the memory is released.
struct KEr_Quit {};

// A language throw: the tag and the value it carries.
struct KEr_Thrower {
  Value tag;
  Value value;
};

// An error raised while the previous error is being printed.
struct KEr_Printing {};
