// The main program of every test: GoogleTest, with any alert that no DialogDriver expects answered
// with OK, so that an error raised inside a test never leaves a modal dialog waiting for a person.
#include <windows.h>

#include <gtest/gtest.h>

#include "kernel/callback_guard.h"
#include "tests/support/dialog_driver.h"

namespace {

constexpr UINT kPollMilliseconds = 50;

BOOL AnswerWithOk(HWND window, LPARAM) {
  char className[16];
  if (IsWindowVisible(window) && GetClassNameA(window, className, sizeof className) &&
      strcmp(className, "#32770") == 0)
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return TRUE;
}

void AnswerAlerts(HWND, UINT, UINT_PTR, DWORD) {
  if (!DialogDriver::IsActive()) EnumThreadWindows(GetCurrentThreadId(), GuardedCallback<AnswerWithOk>, 0);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  SetTimer(nullptr, 0, kPollMilliseconds, GuardedCallback<AnswerAlerts>);
  return RUN_ALL_TESTS();
}
