// The printer table and the printers of the kernel's own kinds of values (module KK_TypeDispatcher).
#include "kernel/type_printer.h"

#include "kernel/char_tables.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/object.h"
#include "kernel/printer.h"
#include "kernel/reader.h"
#include "kernel/send.h"
#include "kernel/stream.h"
#include "kernel/symbol.h"

namespace {

TypePrinter* typePrinterTable[kTypePrinterCount];

constexpr Value kUnusedTag = 0x01000000;         // the tag that no kind of value uses
constexpr uint32_t kArityCountMask = 0x1FFFFF;  // the number of fixed arguments in a primitive's arity code
constexpr uint32_t kArityRestFlag = 0x800000;   // a rest array follows the fixed arguments
constexpr uint8_t kEscapeByte = '\\';
constexpr uint8_t kDoubleQuote = '"';
constexpr uint8_t kKeywordMark = ':';

Value printSelfSymbol = NIL;
bool printingInstance = false;  // set while an instance prints itself through print-self

[[noreturn]] void Unreadable(Value v) { RaiseError(kErrBadArgument, v); }

TypePrinter basePrinter;

// Tags 0 and 1: a raw word.
class UntypedPrinter : public TypePrinter {
 public:
  void Print(Value v) override { PrintFormat("Unknown type : %lx", static_cast<unsigned long>(v)); }
  void Display(Value v) override { Unreadable(v); }
  void Write(Value v) override { Unreadable(v); }
};

class VariablePrinter : public TypePrinter {
 public:
  void Print(Value v) override {
    PrintCString("_");
    WriteValue(Cdr(v));
  }
  void Write(Value v) override { Print(v); }
};

class NoValuePrinter : public TypePrinter {
 public:
  void Print(Value) override { PrintCString("<no-value>"); }
};

class StringPrinter : public TypePrinter {
 public:
  void Print(Value v) override { PrintStringText(v); }
  void Display(Value v) override { Write(v); }
  // A backslash before every quote and escape byte, as the reader reads them back.
  void Write(Value v) override {
    WriteOutputChar(kDoubleQuote);
    uint32_t length = StringLength(v);
    for (uint32_t i = 0; i < length; i++) {
      uint8_t byte = static_cast<uint8_t>(StringText(v)[i]);
      uint8_t byteClass = CharClassTable[byte];
      if (byteClass == kClassStringQuote || byteClass == kClassEscape) WriteOutputChar(kEscapeByte);
      WriteOutputChar(byte);
    }
    WriteOutputChar(kDoubleQuote);
  }
};

class SymbolPrinter : public TypePrinter {
 public:
  void Print(Value v) override { PrintSymbolName(v); }
  void Display(Value v) override { Write(v); }
  // A byte the reader would not take into a symbol token gets a backslash; ":" never does.
  void Write(Value v) override {
    for (uint32_t i = 0;; i++) {
      uint8_t byte = static_cast<uint8_t>(SymbolName(v)[i]);
      if (!byte) break;
      uint8_t byteClass = CharClassTable[byte];
      if (byteClass == kClassStringQuote || byteClass == kClassEscape ||
          (!IsTokenClass(byteClass) && byte != kKeywordMark))
        WriteOutputChar(kEscapeByte);
      WriteOutputChar(byte);
    }
  }
};

// Syntax and function values: (header . ((lambda . parameters) . body)).
class FunctionPrinter : public TypePrinter {
 public:
  void Print(Value v) override {
    PrintCString("#<function ");
    Value definition = Cdr(v);
    PrintValue(IsPair(definition) && IsPair(Car(definition)) ? Car(Car(definition)) : NIL);
    PrintCString(">");
  }
};

// An instance prints the string its print-self method returns; one printed while another prints
// itself shows as "#<instance>".
class InstancePrinter : public TypePrinter {
 public:
  void Print(Value v) override {
    if (printingInstance) {
      PrintCString("#<instance>");
      return;
    }
    printingInstance = true;
    Value text;
    try {
      text = Send(v, printSelfSymbol, END);
    } catch (...) {
      printingInstance = false;
      throw;
    }
    printingInstance = false;
    PrintStringText(StringArgument(text));
  }
};

class PrimitivePrinter : public TypePrinter {
 public:
  void Print(Value v) override {
    uint32_t arity = PrimitiveArity(v);
    PrintFormat("#<primitive %lu%s>", static_cast<unsigned long>(arity & kArityCountMask),
                (arity & kArityRestFlag) ? " *" : "");
  }
};

// A class that does not descend from obj-root is a mixin; the root class is KAVREL.
class ClassPrinter : public TypePrinter {
 public:
  void Print(Value v) override {
    PrintCString(IsMixinClass(v) ? "#<mixin " : "#<class ");
    if (v == ROOT_CLASS)
      PrintCString("KAVREL");
    else
      PrintValue(GetClassName(v));
    PrintCString(">");
  }
};

// Kinds printed as one fixed text.
class FixedTextPrinter : public TypePrinter {
 public:
  explicit FixedTextPrinter(const char* text) : text_(text) {}
  void Print(Value) override { PrintCString(text_); }

 private:
  const char* text_;
};

// "(" the elements, a blank between two, ". " before a rest that is not a list, ")".
class ListPrinter : public TypePrinter {
 public:
  void Print(Value v) override { PrintList(v, PrintValue); }
  void Display(Value v) override { PrintList(v, DisplayValue); }
  void Write(Value v) override { PrintList(v, WriteValue); }

 private:
  static void PrintList(Value list, void (*printElement)(Value)) {
    PrintCString("(");
    for (Value pair = list; IsPair(pair);) {
      printElement(Car(pair));
      Value rest = Cdr(pair);
      if (rest == NIL) break;
      PrintCString(" ");
      if (GetTag(rest) != TAG_LIST) {
        PrintCString(". ");
        printElement(rest);
        break;
      }
      pair = rest;
    }
    PrintCString(")");
  }
};

UntypedPrinter untypedPrinter;
VariablePrinter variablePrinter;
NoValuePrinter noValuePrinter;
StringPrinter stringPrinter;
SymbolPrinter symbolPrinter;
FunctionPrinter functionPrinter;
InstancePrinter instancePrinter;
PrimitivePrinter primitivePrinter;
FixedTextPrinter specialPrinter("#<special>");
ClassPrinter classPrinter;
FixedTextPrinter hashTablePrinter("<hash-table>");
FixedTextPrinter lexicalPrinter("#<lexical lambda>");
FixedTextPrinter gammaPrinter("#<function gamma>");
FixedTextPrinter closedPrinter("#<closed gamma>");
ListPrinter listPrinter;

}  // namespace

void TypePrinter::Print(Value) { PrintCString("#<keyword>"); }

void TypePrinter::Write(Value v) { Unreadable(v); }

void SetTypePrinter(Value tag, TypePrinter* printer) { typePrinterTable[tag >> 24] = printer; }

TypePrinter& PrinterOf(Value v) {
  TypePrinter* printer = typePrinterTable[GetTag(v) >> 24];
  return printer ? *printer : basePrinter;
}

// --- module ---

namespace {
class TypeDispatcherModule : public Module {
 public:
  TypeDispatcherModule() : Module("KK_TypeDispatcher") {}
  void Init() override {
    Module::Init();
    for (TypePrinter*& entry : typePrinterTable) entry = &basePrinter;
    SetTypePrinter(TAG_ADDRESS, &untypedPrinter);
    SetTypePrinter(kUnusedTag, &untypedPrinter);
    SetTypePrinter(TAG_COMPLEX, &untypedPrinter);
    SetTypePrinter(TAG_VARIABLE, &variablePrinter);
    SetTypePrinter(TAG_NO_VALUE, &noValuePrinter);
    SetTypePrinter(TAG_STRING, &stringPrinter);
    SetTypePrinter(TAG_SYMBOL, &symbolPrinter);
    SetTypePrinter(TAG_SYNTAX, &functionPrinter);
    SetTypePrinter(TAG_FUNCTION, &functionPrinter);
    SetTypePrinter(TAG_INSTANCE, &instancePrinter);
    SetTypePrinter(TAG_PRIMITIVE, &primitivePrinter);
    SetTypePrinter(TAG_SPECIAL, &specialPrinter);
    SetTypePrinter(TAG_CLASS, &classPrinter);
    SetTypePrinter(TAG_HASH_TABLE, &hashTablePrinter);
    SetTypePrinter(TAG_LEXICAL, &lexicalPrinter);
    SetTypePrinter(TAG_GAMMA, &gammaPrinter);
    SetTypePrinter(TAG_CLOSED, &closedPrinter);
    SetTypePrinter(TAG_LIST, &listPrinter);
    printSelfSymbol = InternSymbol("print-self");
  }
};
TypeDispatcherModule module;
}  // namespace
Module& KKTypeDispatcherModule = module;
