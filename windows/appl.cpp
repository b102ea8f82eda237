// The application object: the global Appl that the application stores it in, and the creator
// code it declares.
#include "windows/appl.h"

#include "kernel/module.h"
#include "kernel/module_list.h"
#include "kernel/object.h"
#include "kernel/send.h"
#include "kernel/symbol.h"

namespace {

Value applSymbol = NIL, creatorSymbol = NIL;

}  // namespace

// --- native operations ---

// Nothing but a class or an instance can be the current object; anything else in Appl reads as none.
Value GetApplCreator() {
  if (applSymbol == NIL) return NIL;
  Value appl = GetSymbolValue(applSymbol);
  if (!IsObjectValue(appl)) return NIL;
  return GetSymbolValueIn(appl, creatorSymbol);
}

// --- module ---

namespace {

class ApplModule : public Module {
 public:
  ApplModule() : Module("KAppl") {}
  void Init() override {
    Module::Init();
    applSymbol = InternSymbolValue("Appl", NIL);
    creatorSymbol = InternSymbol("creator");
  }
};

ApplModule module;

}  // namespace

Module& KApplModule = module;
