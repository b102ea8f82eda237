// Helpers of the stream, reader and printer tests: data read from bytes the test holds, and what
// printing writes, captured as text.
#include "tests/support/text_support.h"

#include "kernel/kstring.h"
#include "kernel/memory.h"
#include "kernel/number_text.h"
#include "kernel/printer.h"
#include "kernel/reader.h"
#include "kernel/stream.h"
#include "kernel/string_streams.h"
#include "kernel/type_printer.h"

namespace {

class NumberTextPrinter : public TypePrinter {
 public:
  void Print(Value v) override {
    NumberToText(v);
    std::string text = reinterpret_cast<const char*>(TempString);
    PrintCString(text.c_str());
  }
  void Write(Value v) override { Print(v); }
};

NumberTextPrinter numberTextPrinter;

}  // namespace

Value BytesInput::Read() { return ReadDatum(&stream_); }

std::string CaptureOutput(const std::function<void()>& body) {
  StringOutputStream text;
  {
    OutputBinding binding;
    binding.FromStream(&text);
    body();
  }
  return StringText(text.GetString());
}

std::string PrintedText(Value v) {
  return CaptureOutput([v] { PrintValue(v); });
}

std::string DisplayedText(Value v) {
  return CaptureOutput([v] { DisplayValue(v); });
}

std::string WrittenText(Value v) {
  return CaptureOutput([v] { WriteValue(v); });
}

void InstallNumberTextPrinters() {
  const TypePrinter* base = TypePrinterTable[TAG_END >> 24];
  const TypePrinter* untyped = TypePrinterTable[TAG_ADDRESS >> 24];
  for (Value tag : {TAG_INTEGER, TAG_REAL, TAG_RATIONAL, TAG_COMPLEX, TAG_BIG_POSITIVE, TAG_BIG_NEGATIVE}) {
    const TypePrinter* current = TypePrinterTable[tag >> 24];
    if (current == base || current == untyped) SetTypePrinter(tag, &numberTextPrinter);
  }
}
