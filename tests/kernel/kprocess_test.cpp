// Processes on a clock the test sets: the tick counter and its wrap, the rhythm of a quantum, the
// low bits the language sees, and the next wake-up the main loop waits for.
#include <gtest/gtest.h>

#include <cstdint>

#include "kernel/kprocess.h"
#include "kernel/number.h"
#include "tests/support/kernel_fixture.h"

namespace {

uint64_t fakeMilliseconds;
uint64_t FakeClock() { return fakeMilliseconds; }

// Clock readings are multiples of 50 ms, on which 490 ms are 29 ticks and 500 ms exactly 30.
constexpr uint64_t kTenDays = 864000000;
// The first millisecond at which TickCount is 0 again: 3 ms overflow 32 bits...
constexpr uint64_t kTickWrap = 1431655766;
// ...and the first at which the system's 32-bit millisecond count itself wraps.
constexpr uint64_t kMillisecondWrap = 4294967296;

class ProcessTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    fakeMilliseconds = kTenDays;
    SetMillisecondClock(FakeClock);
    EvalText("(define runs 0)");
  }
  void TearDown() override {
    SetMillisecondClock(nullptr);
    KernelTest::TearDown();
  }
  static int32_t Runs() { return GetFixnum(EvalText("runs")); }
  // give-time after the clock has moved on by that many milliseconds; the runs so far.
  static int32_t GiveTimeAfter(uint64_t milliseconds) {
    fakeMilliseconds += milliseconds;
    EvalText("(give-time)");
    return Runs();
  }
  static int32_t TicksToNextWakeUp() { return static_cast<int32_t>(GetNextWakeUp() - TickCount()); }
};

TEST_F(ProcessTest, TickCountWrapsAfterThreeMillisecondsOverflow32Bits) {
  struct Case {
    uint64_t milliseconds;
    uint32_t ticks;
  };
  const Case cases[] = {
      {0, 0},
      {50, 3},
      {kTenDays, 51840000},
      {kTickWrap - 1, 85899345},
      {kTickWrap, 0},
      {kTickWrap + 50, 3},
      {kMillisecondWrap - 1, 85899345},
      {kMillisecondWrap, 0},
      {kMillisecondWrap + 1000, 60},
  };
  for (const Case& c : cases) {
    fakeMilliseconds = c.milliseconds;
    EXPECT_EQ(TickCount(), c.ticks) << c.milliseconds;
  }
}

TEST_F(ProcessTest, AQuantumOf30RunsEvery30Ticks) {
  struct Case {
    const char* add;
    int32_t runsAt0, runsAt29, runsAt30, runsAt59, runsAt60;
  };
  const Case cases[] = {
      {"(add-process (lambda () (set! runs (+ runs 1))) :quantum 30 :wait-quantum? t)", 0, 0, 1, 1, 2},
      {"(add-process (lambda () (set! runs (+ runs 1))) :quantum 30)", 1, 1, 2, 2, 3},
  };
  for (const Case& c : cases) {
    fakeMilliseconds = kTenDays;
    EvalText("(set! runs 0)");
    EvalText(c.add);
    EXPECT_EQ(GiveTimeAfter(0), c.runsAt0) << c.add;
    EXPECT_EQ(GiveTimeAfter(490), c.runsAt29) << c.add;
    EXPECT_EQ(GiveTimeAfter(10), c.runsAt30) << c.add;
    EXPECT_EQ(GiveTimeAfter(490), c.runsAt59) << c.add;
    EXPECT_EQ(GiveTimeAfter(10), c.runsAt60) << c.add;
    EvalText("(for-each kill-process (get-processes))");
  }
}

// Across either wrap the process keeps its rhythm and the main loop's wait stays 30 ticks, where
// wake-ups compared on the wrapping count would lie 16 days ahead.
TEST_F(ProcessTest, TheTickWrapStopsNoProcess) {
  for (uint64_t wrap : {kTickWrap, kMillisecondWrap}) {
    fakeMilliseconds = (wrap - 250) / 50 * 50;
    EvalText("(set! runs 0)");
    EvalText("(define p (add-process (lambda () (set! runs (+ runs 1))) :quantum 30))");
    EXPECT_EQ(GiveTimeAfter(0), 1);
    EXPECT_EQ(TicksToNextWakeUp(), 30);
    EXPECT_EQ(GiveTimeAfter(490), 1);
    EXPECT_EQ(GiveTimeAfter(10), 2) << "wrap at " << wrap;
    EXPECT_LT(TickCount(), 60u);
    EXPECT_EQ(TicksToNextWakeUp(), 30);
    EXPECT_EQ(GiveTimeAfter(500), 3);
    EXPECT_EQ(GetFixnum(EvalText("(get-process-wake-up p)")), GetFixnum(MakeFixnum(static_cast<int32_t>(TickCount() + 30))));
    EvalText("(kill-process p)");
  }
}

TEST_F(ProcessTest, TheLanguageSeesTheLow24BitsOfTickAndQuantum) {
  constexpr uint32_t kTick = 0x1345678;
  fakeMilliseconds = (kTick * 50ull + 2) / 3;
  ASSERT_EQ(TickCount(), kTick);
  EvalText("(define p (add-process (lambda () 1) :quantum 16777221))");
  EXPECT_EQ(GetFixnum(EvalText("(get-process-wake-up p)")), 0x345678);
  EXPECT_EQ(GetFixnum(EvalText("(get-process-quantum p)")), 5);
}

// The main loop sleeps until the earliest process that can run: a suspended process, however
// overdue, keeps it awake no longer than 60 ticks.
TEST_F(ProcessTest, NextWakeUpLeavesSuspendedProcessesOut) {
  EXPECT_EQ(TicksToNextWakeUp(), 60);
  EvalText("(define head (add-process (lambda () 1)))");
  EvalText("(suspend-process head)");
  fakeMilliseconds += 1000;
  EXPECT_EQ(TicksToNextWakeUp(), 60);
  EvalText("(define later (add-process (lambda () 1) :quantum 40 :wait-quantum? t))");
  EXPECT_EQ(TicksToNextWakeUp(), 40);
  EvalText("(resume-process head)");
  EXPECT_EQ(TicksToNextWakeUp(), -60);
}

}  // namespace
