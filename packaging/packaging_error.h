// What the packaging step refuses, with the message it gives, and the kernel's errors met while it
// reads and encodes an application's text, turned into such refusals.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

class PackagingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A message made of one printf format and its values, so that each message is one literal in the
// code, with its placeholders, and a grep for the words a user read finds the line that gives it.
std::string MessageText(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));

// Runs f with every kernel error reported to a handler that shows nothing: an error ends f and
// becomes a PackagingError of the place and the error's message. Needs the kernel's memory, its
// modules and a top frame.
void WithKernelErrors(const std::string& place, const std::function<void()>& f);
