// What the packaging step refuses, with the message it gives, and the kernel's errors met while it
// reads and encodes an application's text, turned into such refusals.
#include "packaging/packaging_error.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "kernel/error.h"
#include "kernel/eval.h"
#include "kernel/exceptions.h"
#include "kernel/frame.h"
#include "kernel/kstring.h"
#include "kernel/reader.h"
#include "kernel/restore.h"
#include "kernel/string_streams.h"
#include "kernel/symbol.h"

namespace {

// A class whose error-trap does nothing: the error then throws to toplevel without an alert.
constexpr const char* kQuietHandlerText =
    "(define packaging-errors (new-class 'packaging-errors)) "
    "(packaging-errors (define (error-trap . _details) nil))";

Value QuietHandler() {
  Value name = InternSymbol("packaging-errors");
  if (SymbolEntryOf(name)->value == NO_VALUE) {
    InputStreamString text;
    text.FromString(NewStringCopy(kQuietHandlerText));
    for (Value form = ReadDatum(&text); form != kTokenEnd; form = ReadDatum(&text)) Eval(form);
  }
  return SymbolEntryOf(name)->value;
}

}  // namespace

std::string MessageText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length <= 0) {
    va_end(again);
    return "";
  }
  std::vector<char> text(static_cast<size_t>(length) + 1);
  vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  return std::string(text.data(), static_cast<size_t>(length));
}

void WithKernelErrors(const std::string& place, const std::function<void()>& f) {
  Value toplevel = InternSymbol("toplevel");
  Value handler = QuietHandler();
  Restore<Value> quiet(SymbolEntryOf(InternSymbol("Error-Handler"))->value, handler);
  CatchFrame frame(toplevel);
  frame.MakeCurrent();
  try {
    f();
  } catch (const KEr_Thrower& thrown) {
    if (thrown.tag != toplevel) throw;
    throw PackagingError(MessageText("%s: %s", place.c_str(), ErrorMessage));
  }
}
