// Seeded mutants through the movie building code, every handle ending at a page no access is
// allowed to (the test runs with KAVREL_HEAP_GUARD=1; the stand-in's handles always do): image
// descriptions with colour tables through SwapImageDescription, picture handles through
// add-image-to-container, sprite and sample containers mutated in the stand-in's layout through the
// property setters, add-sprite-to-sample and add-sprite-sample-to-media. Each ends in its result,
// a numbered error or the emptied container; none reads past its bytes or leaves anything made.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "kernel/byte_order.h"
#include "kernel/error_codes.h"
#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/persist.h"
#include "kernel/pin_table.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "services/movie.h"
#include "services/movie_editing.h"
#include "services/movie_images.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/mutation.h"
#include "tests/support/quicktime_building.h"

namespace {

constexpr int kDefaultMutants = 300;
// Each test's fixture has its own mutator starting from this seed, so a test draws the same
// numbers whichever tests ran before it. Adding or removing a draw inside a loop changes all the
// mutants after it.
constexpr uint32_t kSeed = 45;
constexpr int kImagesASample = 50;

class TestMovie : public ObjMovie {};

// DefineMovieBuildingMethods wants a module to define its methods through; this one does nothing
// else.
class BuildingMethods : public Module {
 public:
  BuildingMethods() : Module("Test/Movie building mutants") {}
  void Define(Value cls) { DefineMovieBuildingMethods(*this, cls); }
};

class MovieBuildingMutationTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    // A failed assertion here ends SetUp, and the test body is then not run.
    ASSERT_TRUE(LoadBuildingStandIn());
    FailStandIn(nullptr, 0);
    Value cls = DefineClass("t-movie", CreatePeer<TestMovie>, GetSymbolValue(InternSymbol("obj-kernel-class")));
    methods_.Define(cls);
    view_ = MakeInstance(cls);
    // Set before link-object is sent, so the view is already held while that call runs.
    pinnedView_.Set(view_);
    Send(view_, InternSymbol("link-object"), END);
  }
  void TearDown() override {
    // The pin is let go before the base class takes its part of the fixture down.
    pinnedView_.Set(NIL);
    ClearBuildingStandIn();
    KernelTest::TearDown();
  }

  // Send takes a variable number of arguments and finds their end by END, which is added here so
  // that no caller can forget it.
  template <typename... Args>
  Value Call(const char* method, Args... args) {
    return Send(view_, InternSymbol(method), args..., END);
  }
  // The kernel error of the call, 0 when it raises none.
  template <typename... Args>
  int32_t ErrorOf(const char* method, Args... args) {
    return QuietErrorOf([&] { Call(method, args...); }).code;
  }
  // handles is the count taken before the loop, because containers the test keeps for itself are
  // live too. Worlds, pointers and sequences exist only during a call, so their counts must be
  // back at zero.
  void ExpectNothingLeft(int32_t handles, int mutant) {
    EXPECT_EQ(StandInLive(kLiveHandles), handles) << mutant;
    EXPECT_EQ(StandInLive(kLiveWorlds), 0) << mutant;
    EXPECT_EQ(StandInLive(kLivePointers), 0) << mutant;
    EXPECT_EQ(StandInLive(kLiveSequences), 0) << mutant;
  }

  Mutator mutator_{kSeed};
  // Draws from 0 to n - 1: Below(4) == 0 holds about once in four, and Below(2) can index an array
  // of two.
  int Below(int n) { return static_cast<int>(mutator_.Below(static_cast<uint32_t>(n))); }
  // Bytes changed, cut short or lengthened, and counted fields set to edge values.
  void Mutate(std::string& bytes) {
    // Built once, at the first call, and shared by all later ones; only the mutator holds state
    // that moves on.
    static const MutationPlan plan = [] {
      MutationPlan p;
      p.edits = {Edit::kSet, Edit::kResize, Edit::kInsert, Edit::kValue, Edit::kFlip};
      // Edge values for counts and sizes: 0xFFFF is -1 when read as a signed 16-bit number, and
      // 0x7FFFFFFF is the largest signed 32-bit one, so adding to it or multiplying it overflows.
      p.values = {"\xFF", Big16(0xFFFF), Big32(0x7FFFFFFF)};
      p.longestRun = 20;
      return p;
    }();
    bytes = mutator_.Mutate(bytes, plan);
  }

  // How the mutants ended, printed when the loop ends.
  void Count(const std::string& outcome) { outcomes_[outcome]++; }
  // The tally shows whether the mutants still reach the different endings; a loop that ends in one
  // outcome alone tests little. The map keeps the names in sorted order.
  void PrintOutcomes(const char* loop) {
    printf("%s:", loop);
    for (const auto& [outcome, count] : outcomes_) printf(" %s %d", outcome.c_str(), count);
    printf("\n");
  }

  BuildingMethods methods_;
  // The fixture lies where the collector does not look: the pin keeps the view alive and in place.
  Value view_ = NIL;
  ValuePin pinnedView_;
  // Belongs to the fixture object, so each test counts from zero.
  std::map<std::string, int> outcomes_;
};

// The codes a mutated sprite may end in, 0 standing for success. Any other error, kErrBadArgument
// for instance, fails the mutant.
bool IsMappedError(int32_t code) {
  return code == 0 || code == kErrInputOutput || code == kErrFileNotFound || code == kErrFileExists ||
         code == kErrFileBusy || code == kErrVolumeLocked || code == kErrDiskFull;
}

TEST_F(MovieBuildingMutationTest, ImageDescriptionsSwapWithinTheirBytes) {
  const int mutants = MutantCount(kDefaultMutants);
  for (int i = 0; i < mutants && !MutationBudgetSpent("the image description loop", i, mutants); i++) {
    // One time in four any signed 16-bit number, negative ones included; otherwise a small one
    // from -1 to 4.
    const int32_t entries = Below(4) == 0 ? static_cast<int16_t>(mutator_.Next()) : Below(6) - 1;
    // The count field holds the last index, so a table takes 8 bytes and 8 more for each of
    // entries + 1. With entries 1 that is 86 + 8 + 16 = 110, and the last term moves it to
    // somewhere between 106 and 114, just short of the table's end or just past it.
    int32_t size = kImageDescriptionSize + (Below(3) ? 8 + 8 * std::max(0, entries + 1) : 0) + Below(9) - 4;
    // One time in eight the size is drawn from 1 to 106, which reaches descriptions cut off
    // anywhere inside their fixed part.
    if (Below(8) == 0) size = 1 + Below(kImageDescriptionSize + 20);
    Handle h = NewHandle(size);
    uint8_t* bytes = static_cast<uint8_t*>(HLock(h));
    for (int32_t b = 0; b < size; b++) bytes[b] = static_cast<uint8_t>(mutator_.Next());
    // An id of zero at byte 84 announces a table behind the description. One time in four the
    // random id stays, which nearly always means a table id of its own.
    if (size >= 86 && Below(4)) WriteLittle16(bytes + 84, 0);
    if (size >= 94) WriteLittle16(bytes + 92, static_cast<uint16_t>(entries));
    const std::string before(reinterpret_cast<char*>(bytes), size);
    SwapImageDescription(bytes, size);
    // Sorted by the bytes as they were, since the swap may rewrite the id. The size is tested
    // first, so bytes 84 and 85 are looked at only when they exist.
    Count(size < kImageDescriptionSize ? "short"
          : before[84] || before[85]   ? "own-table"
          : size == 86                 ? "alone"
                                       : "table");
    // An id other than zero means that no table follows, so whatever lies from byte 86 on must
    // come through unchanged.
    if (size > 86 && ReadLittle16(reinterpret_cast<const uint8_t*>(before.data()) + 84) != 0) {
      EXPECT_EQ(memcmp(bytes + 86, before.data() + 86, size - 86), 0) << i;
    }
    HUnlock(h);
    DisposeHandle(h);
  }
  PrintOutcomes("descriptions");
}

TEST_F(MovieBuildingMutationTest, PictureHandlesEndInAnImageOrANumberedError) {
  TopLevelScope top;
  Value sample = Call("qt-new-atom-container");
  // Taken with one sample alive. The loop disposes of a sample before making the next, so the
  // number holds for all rounds.
  const int32_t handles = StandInLive(kLiveHandles);
  // The length is given because the picture holds null bytes, at which a plain C string would end.
  const std::string picture("\x00\x20\x00\x05\x00\x0A\x00\x19\x00\x28\x11\x01\xFF", 13);
  const int mutants = MutantCount(kDefaultMutants);
  for (int i = 0; i < mutants && !MutationBudgetSpent("the picture handle loop", i, mutants); i++) {
    if (i % kImagesASample == kImagesASample - 1) {  // a sample of its own now and then keeps each call short
      Call("qt-dispose-atom-container", sample);
      sample = Call("qt-new-atom-container");
    }
    std::string bytes = picture;
    Mutate(bytes);
    if (Below(6) == 0)
      WriteBig16(reinterpret_cast<uint8_t*>(&bytes[0]) + 2 + 2 * Below(4), static_cast<uint16_t>(mutator_.Next()));
    Handle h = NewHandle(static_cast<int32_t>(bytes.size()));
    // A mutation may leave no bytes at all; the empty handle is then passed on as it is.
    if (!bytes.empty()) memcpy(HLock(h), bytes.data(), bytes.size());
    HUnlock(h);
    // The image id i + 1 is new in each round, so no round fails merely because its id is taken.
    const int32_t code = ErrorOf("add-image-to-container", sample, PointerTypeAt(kHandleType).NewHandlePointer(h),
                                 Below(2) ? NIL : ReadForm("(0 65535 0)"), LongToValue(i + 1), ReadForm("(1 . 2)"),
                                 NewStringCopy("m"));
    // kErrNotAnImage is right only below 10 bytes, the size word and the four words of the frame.
    // A longer picture must be added or fail with QuickTime's error.
    EXPECT_TRUE(code == 0 || (code == kErrNotAnImage && bytes.size() < 10) || code == kErrQuickTime)
        << i << " " << code;
    Count(code == 0 ? "added" : "error-" + std::to_string(code));
    DisposeHandle(h);
    ExpectNothingLeft(handles, i);
  }
  Call("qt-dispose-atom-container", sample);
  PrintOutcomes("pictures");
}

TEST_F(MovieBuildingMutationTest, MutatedContainersEndInACodeAnErrorOrEmpty) {
  TopLevelScope top;
  Value sprite = Call("qt-new-atom-container");
  Call("set-sprite-location", sprite, ReadForm("(3 . 4)"));
  Call("set-sprite-visible", sprite, T);
  Call("set-sprite-layer", sprite, LongToValue(2));
  Value sample = Call("qt-new-atom-container");
  Call("add-sprite-to-sample", sample, sprite, LongToValue(1));
  // The bytes are copied out of containers the methods themselves built: one flat with three
  // properties, one with the same atoms nested inside a sprite.
  const std::string layouts[] = {HandleBytes(ContainerOf(sprite)), HandleBytes(ContainerOf(sample))};
  static int anyMedia;  // the stand-in does not look into media
  Value media = NewGenericPointer(&anyMedia);
  const int32_t handles = StandInLive(kLiveHandles);
  const int mutants = MutantCount(kDefaultMutants);
  for (int i = 0; i < mutants && !MutationBudgetSpent("the container loop", i, mutants); i++) {
    std::string bytes = layouts[Below(2)];
    Mutate(bytes);
    QTHandle raw = StandInHandle(bytes);
    Value mutant = NewGenericPointer(raw);
    // Setter and argument share an index, so the two arrays must keep the same order.
    const char* setters[] = {"set-sprite-location", "set-sprite-visible", "set-sprite-layer", "set-sprite-image-index"};
    Value arguments[] = {ReadForm("(7 . 9)"), T, LongToValue(-1), LongToValue(3)};
    const int which = Below(4);
    Value answer = Call(setters[which], mutant, arguments[which]);
    // The setters answer their code as a number instead of raising it, so Call is used here and
    // not ErrorOf.
    ASSERT_TRUE(IsInteger(answer)) << i;
    Count(ValueToLong(answer) == 0 ? "set" : "set-failed");
    if (ValueToLong(answer) != 0) {
      const std::string dump = AtomDump(raw);
      EXPECT_TRUE(dump.empty() || dump == "invalid") << i << " " << dump;
    }
    // A new target for each mutant: in a shared one, a sprite id from an earlier round would be
    // refused as a duplicate.
    Value fresh = Call("qt-new-atom-container");
    const int32_t added = ErrorOf("add-sprite-to-sample", fresh, mutant, LongToValue(1 + Below(3)));
    EXPECT_TRUE(IsMappedError(added)) << i;
    Count(added ? "sprite-error-" + std::to_string(added) : "sprite-added");
    EXPECT_TRUE(
        IsMappedError(ErrorOf("add-sprite-sample-to-media", media, mutant, LongToValue(10), Below(2) ? T : NIL)))
        << i;
    // Both containers were made since the baseline was taken, so they must go before the handles
    // are counted.
    Call("qt-dispose-atom-container", fresh);
    Call("qt-dispose-atom-container", mutant);
    ExpectNothingLeft(handles, i);
  }
  PrintOutcomes("containers");
}

}  // namespace
