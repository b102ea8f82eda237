// tembrin's question answered by keys alone, as a person answers it without the mouse: Escape keeps
// Morva, Return presses the default button (Keep Morva, drawn with a thick frame), Tab moves the
// mark (a tint) between the buttons and Space presses the marked one, which is Keep Morva at first.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/deliverables_support.h"
#include "tests/support/program_run.h"

namespace {

// The buttons in the message window's client area, and the top band of their frames.
constexpr RECT kKeep = {160, 112, 270, 140}, kRemove = {280, 112, 390, 140};
constexpr int kFrameBand = 3;
constexpr int kTinted = 1500, kUntinted = 600;  // of a button's 3080 pixels; its text's edges are grey
constexpr int kSettlePolls = 5;

struct ButtonLooks {
  int keepTint = 0, removeTint = 0;    // pixels neither black nor white
  int keepFrame = 0, removeFrame = 0;  // black pixels of the frame's top band
};

ButtonLooks LooksOf(HWND window) {
  ButtonLooks looks;
  Screenshot shot = TakeScreenshot();
  if (!shot.Taken()) return looks;
  looks.keepTint = InkIn(shot, window, kKeep).other;
  looks.removeTint = InkIn(shot, window, kRemove).other;
  looks.keepFrame = InkIn(shot, window, {kKeep.left, kKeep.top, kKeep.right, kKeep.top + kFrameBand}).black;
  looks.removeFrame = InkIn(shot, window, {kRemove.left, kRemove.top, kRemove.right, kRemove.top + kFrameBand}).black;
  return looks;
}

// Each row: the keys pressed once tembrin asks, one a poll, and the answer they give. Before the
// keys and after each Tab the buttons' looks are read from the screen.
TEST_F(DeliverablesTest, TheQuestionAnswersToTheKeyboard) {
  std::string disc = DiscOnCdrom();
  if (disc.empty()) GTEST_SKIP() << "no CD-ROM drive declared";
  const std::string folder = scratch.Path();
  const struct {
    std::vector<WORD> keys;
    const char* answer;
  } kCases[] = {
      {{VK_ESCAPE}, "keep"},
      {{VK_RETURN}, "keep"},
      {{VK_SPACE}, "keep"},
      {{VK_TAB, VK_RETURN}, "keep"},
      {{VK_TAB, VK_SPACE}, "remove"},
      {{VK_TAB, VK_TAB, VK_SPACE}, "keep"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE("keys " + std::to_string(row.keys.size()) + ", last " + std::to_string(row.keys.back()));
    PlaceInstallation(disc);
    std::vector<ButtonLooks> looks;  // before the keys, then after each Tab
    size_t pressed = 0;
    int heard = 0;
    std::string trace = TraceOfRun(disc + "tembrin.exe", folder, [&](DWORD process) {
      HWND window = DocumentWindowOf(FrameOf(process, kTembrin.title), "Tembrin");
      if (!window || !Has(TembrinDiscLog(), "asks: ") || ++heard <= kSettlePolls || pressed == row.keys.size()) return;
      if (pressed == 0) looks.push_back(LooksOf(window));
      PressKey(row.keys[pressed]);
      if (row.keys[pressed++] == VK_TAB) {
        heard = 0;
        for (int i = 0; i < kSettlePolls; i++) Sleep(kPollMilliseconds);
        looks.push_back(LooksOf(window));
      }
    });
    const std::string log = TembrinDiscLog();
    EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace << log;
    EXPECT_TRUE(Has(log, std::string("answer: ") + row.answer + "\n")) << log;
    EXPECT_EQ(PathExists("C:\\Morva\\morva.exe"), std::string(row.answer) == "keep");
    ASSERT_FALSE(looks.empty()) << log;
    for (size_t i = 0; i < looks.size(); i++) {
      SCOPED_TRACE("after " + std::to_string(i) + " Tabs");
      const bool keepMarked = i % 2 == 0;
      EXPECT_GT(keepMarked ? looks[i].keepTint : looks[i].removeTint, kTinted) << "the marked button is not tinted";
      EXPECT_LT(keepMarked ? looks[i].removeTint : looks[i].keepTint, kUntinted) << "the other button is tinted";
      EXPECT_GE(looks[i].keepFrame, 2 * looks[i].removeFrame) << "the default button's frame is not thicker";
    }
    ClearInstallation();
  }
  EXPECT_FALSE(AnythingInstalled());
  RemoveDisc(disc);
}

}  // namespace
