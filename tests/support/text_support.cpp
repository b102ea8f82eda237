// Helpers of the stream, reader and printer tests: data read from bytes the test holds, and what
// printing writes, captured as text.
#include "tests/support/text_support.h"

#include "kernel/kstring.h"
#include "kernel/object.h"
#include "kernel/pointer_type.h"
#include "kernel/printer.h"
#include "kernel/reader.h"
#include "kernel/send.h"
#include "kernel/stream.h"
#include "kernel/string_streams.h"
#include "kernel/symbol.h"

Value BytesInput::Read() { return ReadDatum(&stream_); }

Value StreamObject(CppObject* peer) {
  Value object = MakeInstance(GetSymbolValue(InternSymbol("obj-kernel-class")));
  SetObjectPeer(object, NewCppObjectValue(peer));
  return object;
}

void EndStreamObject(Value object) { FinalizeForeignPointer(GetObjectPeer(object)); }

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
