// Definitions: define, and making a definition's code permanent so ordinary collections skip it.
#include "kernel/define.h"

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/object.h"
#include "kernel/send.h"
#include "kernel/shared_symbols.h"
#include "kernel/symbol.h"

namespace {


bool CarriesNoNode(Value tag) {
  switch (tag >> 24) {
    case 0x00: case 0x01: case 0x02: case 0x05: case 0x08: case 0x17: case 0x18:
    case 0x1A: case 0x1B: case 0x1C: case 0x1D: case 0x1E: case 0x1F: case 0x23:
    case 0x35: case 0x36: case 0x37: case 0x38: case 0x39: case 0x3C:
      return true;
    default:
      return false;
  }
}

void MarkNodePermanent(uint32_t offset);

void MarkValuePermanent(Value v) {
  if (!CarriesNoNode(GetTag(v)) && !IsKeywordWordTag(GetTag(v))) MarkNodePermanent(GetPayload(v));
}

// Follows the rests of pairs by a loop, so long lists cost no native stack.
void MarkNodePermanent(uint32_t offset) {
  while (offset) {
    Node* n = reinterpret_cast<Node*>(NodeSpaceBase + offset);
    if (n->first & kPermanentBit) return;
    Value tag = n->first & kTagMask;
    switch (tag) {
      case NODE_PRIMITIVE: case NODE_REAL: case NODE_STRING:
        n->first |= kPermanentBit;
        return;
      case NODE_DIGIT:
        for (;;) {
          n->first |= kPermanentBit;
          uint32_t next = n->first & kPayloadMask;
          if (!next) return;
          n = reinterpret_cast<Node*>(NodeSpaceBase + next);
        }
      case 0x01000000: case NODE_ARRAY: case NODE_HASH: case TAG_LOGIC_REF: case NODE_VECTOR:
      case NODE_POINTER: case NODE_SLOT_DESCRIPTOR: case NODE_CLASS: case NODE_INSTANCE: case NODE_RAW:
        RaiseError(kErrNotPermanent, NIL);
      default:
        n->first |= kPermanentBit;
        MarkValuePermanent(n->first & ~kPermanentBit);
        if (GetTag(n->second) == TAG_LIST) {
          offset = GetPayload(n->second);
        } else {
          MarkValuePermanent(n->second);
          return;
        }
    }
  }
}

}  // namespace

void MakePermanent(Value value) { MarkValuePermanent(value); }

// --- primitives ---

// (define name form) or (define (name . parameters) body ...); answers the name.
// While an object is current the definition is a method of that class; an instance has no
// table of its own, so a definition there is refused before anything changes.
static Value PrimDefine(Value forms) {
  Value head = Car(forms);
  Value name = IsPair(head) ? Car(head) : head;
  if (GetTag(name) != TAG_SYMBOL) RaiseError(kErrBadArgument, name);
  if (CurrentSelf != ROOT_CLASS && !IsClassRecord(CurrentSelf)) RaiseError(kErrBadArgument, CurrentSelf);
  Value value;
  if (IsPair(head)) {
    value = Eval(Cons(formSymbols.lambda, Cons(Cdr(head), Cdr(forms))));
    MakePermanent(value);
  } else {
    value = Cdr(forms) == NIL ? NO_VALUE : Eval(Car(Cdr(forms)));
  }
  Collector.fullWanted = true;
  DeclareSelector(CurrentSelf, name, true);
  if (CurrentSelf == ROOT_CLASS)
    SetSymbolValue(name, value);
  else
    DefineMethod(CurrentSelf, name, value);
  return name;
}

// --- module ---

namespace {
class DefineModule : public Module {
 public:
  DefineModule() : Module("Kernel/Define") {}
  void Init() override {
    Module::Init();
    DefineSpecialForm("define", PrimDefine);
  }
};
DefineModule module;
}  // namespace
Module& KernelDefineModule = module;
