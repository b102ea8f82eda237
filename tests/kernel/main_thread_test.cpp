// Language code is entered from the main thread only: from any other thread the process ends.
#include <gtest/gtest.h>

#include <thread>

#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/kernel_fixture.h"
#include "windows/event.h"

namespace {

using MainThreadTest = KernelTest;

template <typename Call>
void OnAnotherThread(Call call) {
  std::thread(call).join();
}

TEST_F(MainThreadTest, SendingFromAnotherThreadEndsTheProcess) {
  EXPECT_EXIT(OnAnotherThread([] { Send(ROOT_CLASS, InternSymbol("list"), END); }), ::testing::ExitedWithCode(3),
              "main thread");
  EXPECT_EXIT(OnAnotherThread([] { SendEvent(ROOT_CLASS, InternSymbol("list"), END); }),
              ::testing::ExitedWithCode(3), "main thread");
}

}  // namespace
