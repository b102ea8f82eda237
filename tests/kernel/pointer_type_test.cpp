// Foreign pointer kinds: registry order and flags, value layout, printed forms, disposal and finalisation.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "kernel/heap.h"
#include "kernel/memory.h"
#include "kernel/native_table.h"
#include "kernel/pointer_type.h"
#include "storage/settings.h"

namespace {

// Constructed during static initialisation of this file, in no known order with the runtime's own.
PointerType laterKind("test kind");

// handleKind and pureHandle are separate because record and resource are held as handles without
// counting as pure ones; owned marks the kinds whose target the finaliser may dispose, as
// FinalisingDisposesOwnedKindsOnly checks.
struct KindCase {
  uint32_t index;
  const char* name;
  bool handleKind;
  bool pureHandle;
  bool owned;
};

TEST(PointerTypeRegistryTest, BuiltInKindsHoldTheirIndicesAndFlags) {
  const KindCase cases[] = {
      {kCppObjectType, "cpp object", false, false, false},
      {kRecordType, "record", true, false, false},
      {kDatabaseType, "database", false, false, true},
      {kResourceType, "resource", true, false, false},
      {kOffscreenType, "offscreen", false, false, true},
      {kGenericPointerType, "pointer", false, false, false},
      {kMemoryPointerType, "memory pointer", false, false, true},
      {kHandleType, "handle", true, true, true},
      {kProcessType, "process", false, false, false},
      {kRegionType, "region", false, false, true},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PointerType& type = PointerTypeAt(c.index);
    EXPECT_EQ(type.Index(), c.index);
    EXPECT_STREQ(type.Name(), c.name);
    EXPECT_EQ(type.IsHandleKind(), c.handleKind);
    EXPECT_EQ(type.IsPureHandle(), c.pureHandle);
    EXPECT_EQ(type.IsOwned(), c.owned);
  }
}

// The built-in kinds keep the first kBuiltInPointerTypes places whatever the order of static
// construction, so laterKind lands on the index right after them. The count holds only while
// laterKind is the sole extra kind in the test program; another static PointerType linked in would
// break it.
TEST(PointerTypeRegistryTest, OtherKindsComeAfterTheBuiltInOnes) {
  EXPECT_EQ(laterKind.Index(), kBuiltInPointerTypes);
  EXPECT_EQ(&PointerTypeAt(kBuiltInPointerTypes), &laterKind);
  EXPECT_EQ(PointerTypeCount(), kBuiltInPointerTypes + 1);
  EXPECT_FALSE(laterKind.IsOwned());
}

// The loop runs up to and including kMaxPointerTypes, so it constructs one kind more than there
// are free places and the last one has to end the process. It all happens in the death test's
// child process, which keeps the extra kinds out of the registry the other tests use.
TEST(PointerTypeRegistryDeathTest, TheSeventeenthKindEndsTheProcess) {
  EXPECT_EXIT(
      {
        for (uint32_t i = PointerTypeCount(); i <= kMaxPointerTypes; i++) new PointerType("one too many");
      },
      ::testing::ExitedWithCode(-1), "");
}

class PointerTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    InitMemory();
  }
  void TearDown() override { DisposeMemory(); }

  // size is what FormatPointer is told, not the real room, so a small value tests truncation; it
  // must stay at or below the 128 bytes of buffer.
  static std::string Printed(Value pointer, size_t size = 128) {
    char buffer[128];
    FormatPointer(buffer, size, pointer);
    return buffer;
  }
  static std::string Expected(const char* format, const void* raw, int size) {
    char buffer[128];
    snprintf(buffer, sizeof buffer, format, reinterpret_cast<uintptr_t>(raw), size);
    return buffer;
  }
};

TEST_F(PointerTypeTest, AValueNamesItsKindAndANativeTableEntry) {
  Value v = PointerTypeAt(kHandleType).NewHandlePointer(31);
  EXPECT_EQ(GetTag(v), TAG_POINTER);
  EXPECT_EQ(NodeOf(v)->first, NODE_POINTER | kHandleType);
  EXPECT_EQ(NativeRef(NodeOf(v)->second), reinterpret_cast<void*>(31));
  EXPECT_EQ(GetRawHandle(v), 31);
  EXPECT_EQ(&PointerTypeOf(v), &PointerTypeAt(kHandleType));

  // The entry number is saved before the pointer is cleared, since clearing resets the field to 0.
  // The entry that NewNativeRef then hands out belongs to no value, so it has to be freed by hand.
  uint32_t entry = NodeOf(v)->second;
  PointerType::SetRawPointer(v, nullptr);
  EXPECT_EQ(NodeOf(v)->second, 0u);
  EXPECT_EQ(NewNativeRef(&entry), entry);  // the entry was given back
  FreeNativeRef(entry);

  EXPECT_EQ(NodeOf(NewGenericPointer(nullptr))->second, 0u);
  int target;
  PointerType::SetRawPointer(v, &target);
  EXPECT_EQ(PointerType::GetRawPointer(v), &target);
  EXPECT_EQ(GetRawHandle(PointerTypeAt(kHandleType).NewPointer(reinterpret_cast<void*>(0x10000))), 0);
}

TEST_F(PointerTypeTest, PrintedForms) {
  Handle h = NewHandle(8);
  Value handle = PointerTypeAt(kHandleType).NewHandlePointer(h);
  void* block = NewPtr(10);
  Value memory = PointerTypeAt(kMemoryPointerType).NewPointer(block);
  EXPECT_EQ(Printed(NewGenericPointer(reinterpret_cast<void*>(0x12ab))), "<pointer 12ab>");
  EXPECT_EQ(Printed(PointerTypeAt(kRegionType).NewPointer(nullptr)), "<null region>");
  EXPECT_EQ(Printed(handle), Expected("<handle %" PRIxPTR " of size %d>", reinterpret_cast<void*>(h), 8));
  EXPECT_EQ(Printed(memory), Expected("<memory pointer %" PRIxPTR " of size %d>", block, 10));
  // Room for 8 bytes leaves 7 characters and the terminator, hence "<pointe".
  EXPECT_EQ(Printed(NewGenericPointer(reinterpret_cast<void*>(0x12ab)), 8), "<pointe");
}

void PrintNamedProcess(const PointerType& type, char* buffer, size_t size, void* raw) {
  snprintf(buffer, size, "<%s %s %" PRIxPTR ">", type.Name(), "worker", reinterpret_cast<uintptr_t>(raw));
}

TEST_F(PointerTypeTest, OwnersInstallPrinters) {
  PointerType& process = PointerTypeAt(kProcessType);
  Value v = process.NewPointer(reinterpret_cast<void*>(0x40));
  EXPECT_EQ(Printed(v), "<process 40>");
  process.InstallPrinter(PrintNamedProcess);
  EXPECT_EQ(Printed(v), "<process worker 40>");
  // The printer belongs to the kind, which outlives this test, so it is removed again; a null
  // printer brings back the general form.
  process.InstallPrinter(nullptr);
  EXPECT_EQ(Printed(v), "<process 40>");
}

void* disposedRegion;
void DisposeRegion(void* raw) { disposedRegion = raw; }

// The handle, the memory pointer and the region are disposed, the last through the installed
// disposer. The resource kind is not owned, so its handle stays live although the value is
// cleared. Database is owned too, but gets no disposer here and is checked only for its cleared
// pointer.
TEST_F(PointerTypeTest, FinalisingDisposesOwnedKindsOnly) {
  Handle h = NewHandle(4);
  Handle resourceHandle = NewHandle(4);
  void* block = NewPtr(4);
  int regionObject, plainObject;
  Value handle = PointerTypeAt(kHandleType).NewHandlePointer(h);
  Value resource = PointerTypeAt(kResourceType).NewHandlePointer(resourceHandle);
  Value memory = PointerTypeAt(kMemoryPointerType).NewPointer(block);
  Value region = PointerTypeAt(kRegionType).NewPointer(&regionObject);
  Value database = PointerTypeAt(kDatabaseType).NewPointer(&plainObject);
  Value plain = NewGenericPointer(&plainObject);
  PointerTypeAt(kRegionType).InstallDisposer(DisposeRegion);
  disposedRegion = nullptr;
  for (Value v : {handle, resource, memory, region, database, plain}) {
    FinalizeForeignPointer(v);
    EXPECT_EQ(PointerType::GetRawPointer(v), nullptr);
  }
  PointerTypeAt(kRegionType).InstallDisposer(nullptr);
  EXPECT_FALSE(IsLiveHandle(h));
  EXPECT_FALSE(IsLiveHandle(PtrHandle(block)));
  EXPECT_TRUE(IsLiveHandle(resourceHandle));
  EXPECT_EQ(disposedRegion, &regionObject);
}

// Unlike finalising, asking the kind to dispose a resource value leaves it whole: the handle stays
// live and the value still names it. The handle value is disposed and cleared, which is why the
// repeated DisposeHandleValue meets a null pointer.
TEST_F(PointerTypeTest, DisposingThroughTheKind) {
  Handle h = NewHandle(4);
  Handle resourceHandle = NewHandle(4);
  Value handle = PointerTypeAt(kHandleType).NewHandlePointer(h);
  Value resource = PointerTypeAt(kResourceType).NewHandlePointer(resourceHandle);
  DisposePointerValue(handle);
  DisposePointerValue(resource);
  EXPECT_FALSE(IsLiveHandle(h));
  EXPECT_EQ(PointerType::GetRawPointer(handle), nullptr);
  EXPECT_TRUE(IsLiveHandle(resourceHandle));
  EXPECT_EQ(GetRawHandle(resource), resourceHandle);
  DisposeHandleValue(handle);  // a second time finds nothing to dispose
}

}  // namespace
