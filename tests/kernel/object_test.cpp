// The object system from native code: method tables, record sizes across layouts, native peers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kernel/collector.h"
#include "kernel/cpp_object.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/object.h"
#include "kernel/persist.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/slots.h"
#include "kernel/symbol.h"
#include "start/module_list.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/number_support.h"

namespace {

using ObjectTest = KernelTest;

// What happened to the test-only peers.
struct ProbeLog {
  int opened = 0;
  int destroyed = 0;
  int callbacks = 0;
  bool pointerNullWhenDestroyed = true;
};
ProbeLog probeLog;

// The test-only native class: counts its openings and destructions; when destroyed it checks that
// no language value still reaches it and tries a message back to its object.
class ProbePeer : public CppObject {
 public:
  void Open() override {
    CppObject::Open();
    probeLog.opened++;
  }
  void Destroy() override {
    probeLog.destroyed++;
    Value peer = GetObjectPeer(boundInstance);
    if (GetTag(peer) == TAG_POINTER && CppObjectOf(peer) == this) probeLog.pointerNullWhenDestroyed = false;
    if (HasObjectRecord(boundInstance)) Send(boundInstance, InternSymbol("probe-callback"), END);
    CppObject::Destroy();
  }
};

Value CreateProbe() { return NewCppObjectValue(new ProbePeer); }

Value ProbeCallback() {
  probeLog.callbacks++;
  return NO_VALUE;
}

// The class is bound to its name, so it outlives the objects of the tests.
Value ProbeClass() {
  probeLog = ProbeLog();
  Value cls = DefineClass("probe", CreateProbe, GetSymbolValue(InternSymbol("obj-kernel-class")));
  KernelObjectModule.DefineClassPrimitive0(cls, "probe-callback", ProbeCallback);
  return cls;
}

// An object linked and opened as the application does it, through its methods.
__attribute__((noinline)) Value OpenedProbe(Value cls) {
  Value object = MakeInstance(cls);
  Send(object, InternSymbol("link-object"), END);
  Send(object, InternSymbol("open"), END);
  return object;
}

__attribute__((noinline)) void DropOpenedProbe(Value cls) { OpenedProbe(cls); }

TEST_F(ObjectTest, APeerWhoseObjectDiesIsDestroyedOnceByTheCollector) {
  TopLevelScope top;
  Value cls = ProbeClass();
  DropOpenedProbe(cls);
  ScrubStack();
  CollectGarbage(true);
  EXPECT_EQ(probeLog.opened, 1);
  EXPECT_EQ(probeLog.destroyed, 1);
  CollectGarbage(true);
  BroadcastExit();
  EXPECT_EQ(probeLog.destroyed, 1);
}

TEST_F(ObjectTest, APeerAliveAtExitIsDestroyedOnceAfterItsPointerIsCleared) {
  TopLevelScope top;
  volatile Value object = OpenedProbe(ProbeClass());
  Value peer = GetObjectPeer(object);
  EXPECT_NE(CppObjectOf(peer), nullptr);
  BroadcastExit();
  EXPECT_EQ(probeLog.opened, 1);
  EXPECT_EQ(probeLog.destroyed, 1);
  EXPECT_TRUE(probeLog.pointerNullWhenDestroyed);
  EXPECT_EQ(probeLog.callbacks, 0);  // messages are not sent while the peers go
  EXPECT_EQ(CppObjectOf(peer), nullptr);
}

TEST_F(ObjectTest, DestroyCLeavesNothingForTheCollectorOrTheExit) {
  TopLevelScope top;
  volatile Value object = OpenedProbe(ProbeClass());
  Value peer = GetObjectPeer(object);
  Send(object, InternSymbol("destroy-c"), END);
  EXPECT_EQ(probeLog.destroyed, 1);
  EXPECT_EQ(probeLog.callbacks, 1);  // the language may still be called back while it runs
  EXPECT_EQ(GetObjectPeer(object), NIL);
  EXPECT_EQ(CppObjectOf(peer), nullptr);
  CollectGarbage(true);
  BroadcastExit();
  EXPECT_EQ(probeLog.destroyed, 1);
}

TEST_F(ObjectTest, ReplacingAPeerNullsTheOldPointerValue) {
  TopLevelScope top;
  volatile Value object = OpenedProbe(ProbeClass());
  Value peer = GetObjectPeer(object);
  CppObject* native = CppObjectOf(peer);
  SetObjectPeer(object, T);
  EXPECT_EQ(CppObjectOf(peer), nullptr);
  EXPECT_TRUE(IsObjectOpened(object));
  ExpectKernelError([&] { PeerOfValue(object); }, kErrNoNativePeer, object);
  native->Destroy();
  EXPECT_EQ(probeLog.destroyed, 1);
}

TEST_F(ObjectTest, ANewTableHoldsEveryIndexGivenOutAndGrowsPastAStoredIndex) {
  TopLevelScope top;
  volatile Value small = NewClassRecord();
  EXPECT_EQ(MethodTableSize(small), std::max(200, SelectorCount()));
  Value low = InternSymbol("low-selector");
  StoreClassEntry(small, low, T);
  Value high = InternSymbol("high-selector");
  SymbolEntryOf(high)->selector = 250;
  StoreClassEntry(small, high, NIL);
  EXPECT_EQ(MethodTableSize(small), 275);
  EXPECT_EQ(GetClassEntry(small, high), NIL);
  EXPECT_EQ(GetClassEntry(small, low), T);  // entries below are kept
  EXPECT_EQ(GetClassEntry(small, InternSymbol("no-selector")), END);

  for (int i = SelectorCount(); i <= 300; i++)
    AssignSelectorIndex(InternCopiedName(("selector-" + std::to_string(i)).c_str(), NO_VALUE));
  volatile Value large = NewClassRecord();
  EXPECT_EQ(MethodTableSize(large), SelectorCount());
}

// Nothing dies before the records, so no block slides down: a record sized larger than it is
// would push the block after it up onto the next one.
TEST_F(ObjectTest, CompactionSizesEachRecordByItselfAfterANewLayout) {
  TopLevelScope top;
  const Value dflt = InternKeyword(":default");
  const Value one = InternSymbol("one"), two = InternSymbol("two");
  const Value first = InternSymbol("first-slot"), second = InternSymbol("second-slot");
  volatile Value cls = NewClassRecord();
  SetSlotOption(cls, first, dflt, one, NIL, NIL, 4);
  CollectGarbage(true);
  volatile Value old = MakeInstance(cls);
  volatile Value next = NewStringCopy("the block after the old record");
  volatile Value later = NewStringCopy("the block after that one");
  DataOf(cls)[kClassLaidOut] = 0;  // reset-inited
  SetSlotOption(cls, second, dflt, two, NIL, NIL, 4);
  volatile Value fresh = MakeInstance(cls);
  CollectGarbage(true);
  EXPECT_STREQ(StringText(next), "the block after the old record");
  EXPECT_STREQ(StringText(later), "the block after that one");
  EXPECT_EQ(ReadSlot(fresh, FindSlotEntry(cls, first)), one);
  EXPECT_EQ(ReadSlot(fresh, FindSlotEntry(cls, second)), two);
  EXPECT_EQ(ReadSlot(old, FindSlotEntry(cls, second)), one);  // the old record's only slot word
  ExpectKernelError([&] { ReadSlot(old, FindSlotEntry(cls, first)); }, kErrBadArgument, first);
}

}  // namespace
