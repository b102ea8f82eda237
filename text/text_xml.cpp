// The module KLW_TextXml: the class obj-text-xml, which edits and draws as obj-plain-text and takes
// set-text-style without acting on it.
#include "text/text_xml.h"

#include "kernel/collector.h"
#include "kernel/module.h"
#include "kernel/object.h"
#include "kernel/persist.h"
#include "kernel/send.h"
#include "kernel/symbol.h"

namespace {

Value textXmlClass = NIL;

Value MethodSetTextStyle(Value, Value, Value) { return NO_VALUE; }

class TextXmlModule : public Module {
 public:
  TextXmlModule() : Module("KLW_TextXml") {}
  void Init() override {
    Module::Init();
    textXmlClass = DefineClass("obj-text-xml", CreatePeer<ObjTextXml>, GetSymbolValue(InternSymbol("obj-plain-text")));
    DefineClassPrimitive3(textXmlClass, "set-text-style", MethodSetTextStyle);
  }
  void MarkRoots() override { MarkValue(textXmlClass); }
};

TextXmlModule module;

}  // namespace

Module& KLWTextXmlModule = module;
