// The printer module: the native print operations over the printer table, and the print primitives.
#include "kernel/printer.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/stream.h"
#include "kernel/string_streams.h"
#include "kernel/symbol.h"
#include "kernel/type_printer.h"

namespace {

constexpr size_t kFormatBufferSize = 128;  // PrintFormat's buffer; longer text is formatted again in full
constexpr int32_t kMaxPrintDepth = 10000;  // nesting far beyond real data, well within the native stack

int32_t printDepth = 0;

// Every nested value passes through one of the three dispatchers: data nested too deeply (a
// circular list through its elements among them) ends in an error, not a stack overflow.
class PrintNesting {
 public:
  PrintNesting() {
    if (++printDepth > kMaxPrintDepth) {
      --printDepth;
      RaiseError(kErrMemory, NIL);
    }
  }
  ~PrintNesting() { --printDepth; }
  PrintNesting(const PrintNesting&) = delete;
  PrintNesting& operator=(const PrintNesting&) = delete;
};

// Output is bound to the named stream (nil: the default output stream, else the current one).
template <typename Body>
Value WithOutputTo(Value stream, Body body) {
  OutputBinding binding;
  binding.FromValue(stream);
  return body();
}

}  // namespace

// --- native operations ---

void PrintPString(const uint8_t* pstr) {
  for (uint8_t i = 0; i < pstr[0]; i++) WriteOutputChar(pstr[1 + i]);
}

void PrintCString(const char* text) {
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; p++) WriteOutputChar(*p);
}

void PrintFormat(const char* format, ...) {
  char buffer[kFormatBufferSize];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < static_cast<int>(sizeof buffer)) {
    PrintCString(buffer);
    return;
  }
  std::vector<char> whole(static_cast<size_t>(length) + 1);
  va_start(args, format);
  vsnprintf(whole.data(), whole.size(), format, args);
  va_end(args);
  PrintCString(whole.data());
}

void PrintStringText(Value string) {
  uint32_t length = StringLength(string);
  for (uint32_t i = 0; i < length; i++) WriteOutputChar(static_cast<uint8_t>(StringText(string)[i]));
}

void PrintSymbolName(Value symbol) {
  for (uint32_t i = 0; SymbolName(symbol)[i]; i++) WriteOutputChar(static_cast<uint8_t>(SymbolName(symbol)[i]));
}

void PrintValue(Value v) {
  PrintNesting nesting;
  PrinterOf(v).Print(v);
}

void DisplayValue(Value v) {
  PrintNesting nesting;
  PrinterOf(v).Display(v);
}

void WriteValue(Value v) {
  PrintNesting nesting;
  PrinterOf(v).Write(v);
}

Value PrintToString(Value v) {
  if (CurrentOutputStream) CurrentOutputStream->FlushStream();
  StringOutputStream text;
  OutputBinding binding;
  binding.FromStream(&text);
  PrintValue(v);
  return text.GetString();
}

// --- primitives ---

static Value PrimPrinc(Value x, Value stream) {
  return WithOutputTo(stream, [x] {
    PrintValue(x);
    WriteOutputChar(kNewline);
    return x;
  });
}

static Value PrimPrin(Value x, Value stream) {
  return WithOutputTo(stream, [x] {
    PrintValue(x);
    return x;
  });
}

static Value PrimNewLine(Value stream) {
  return WithOutputTo(stream, [] {
    WriteOutputChar(kNewline);
    return NO_VALUE;
  });
}

static Value PrimWrite(Value x, Value stream) {
  return WithOutputTo(stream, [x] {
    WriteValue(x);
    return x;
  });
}

static Value PrimDisplay(Value x, Value stream) {
  return WithOutputTo(stream, [x] {
    DisplayValue(x);
    WriteOutputChar(kNewline);
    return x;
  });
}

static Value PrimDispl(Value x, Value stream) {
  return WithOutputTo(stream, [x] {
    DisplayValue(x);
    return x;
  });
}

static Value PrimDebugDisplay(Value* args) { return args[0] == END ? NO_VALUE : args[0]; }

// --- module ---

namespace {
class PrinterModule : public Module {
 public:
  PrinterModule() : Module("Kernel/Printer") {}
  void Init() override {
    Module::Init();
    DefinePrimitive2("princ", PrimPrinc);
    DefinePrimitive2("prin", PrimPrin);
    DefinePrimitive1("new-line", PrimNewLine);
    DefinePrimitive2("write", PrimWrite);
    DefinePrimitive2("display", PrimDisplay);
    DefinePrimitive2("displ", PrimDispl);
    DefinePrimitiveRest("debug-display", PrimDebugDisplay);
  }
};
PrinterModule module;
}  // namespace
Module& KernelPrinterModule = module;
