// The numbers of the kernel errors (kind 1010) that native code raises with `RaiseError`
// (kernel/error.h), all of them here: docs/authoring.md explains each in its table of kernel
// errors, and tests/error_codes_check.py reads the names of this file alone. Only the files that
// raise a number or look for one include this header: the same check fails on a file that includes
// it and names none of its numbers.
#pragma once

#include <cstdint>

enum KernelError : int32_t {
  kErrProgram = 0,
  kErrBadArgument = 2,
  kErrBase64WasRead = 3,
  kErrBase64WasWritten = 4,
  kErrNotApplicable = 5,
  kErrUnbound = 6,
  kErrMemory = 9,
  kErrStyleResource = 13,  // a style resource that cannot be read
  kErrNotPermanent = 15,
  kErrNoCatch = 17,
  kErrObjectIsCurrent = 21,
  kErrEndOfInput = 25,
  kErrRecordNotFound = 26,  // no typed record of that type and id
  kErrRecordForm = 27,      // a record that does not hold the stored form of its kind
  kErrMenuNotOpened = 28,
  kErrNotAnImage = 29,
  kErrNoWindowsFolder = 30,
  kErrFileNotFound = 31,
  kErrTooManyFiles = 32,
  kErrFileExists = 33,
  kErrInputOutput = 36,
  kErrFileBusy = 38,
  kErrNoArgument = 42,
  kErrVolumeLocked = 45,
  kErrDiskFull = 46,
  kErrNotSupported = 47,
  kErrNoWindow = 49,
  kErrSlotAfterLayout = 56,        // new slot for a laid-out class
  kErrSlotOptionAfterLayout = 57,  // :allocate? or :type changed on a laid-out class
  kErrDivisionByZero = 58,
  kErrPurgedHandle = 60,
  kErrQuickTime = 62,
  kErrNoNativePeer = 69,
  kErrBadContent = 70,        // a table's content that is not a list of rows
  kErrRunCannotAdvance = 71,  // a lexer's run stuck: the culprit names its state
};
