// morva used as a person uses it, with real input under Wine: a row of the table pressed is the one
// Ctrl+N changes, the portrait window shows whole below the menu bar, a wheel notch raises no error,
// a code document saved with a line end opens and one that holds no code gets a note.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "morva/intercode.h"
#include "tests/support/deliverables_support.h"
#include "tests/support/program_run.h"

namespace {

constexpr int kCellHeight = 16, kTableLeft = 300;  // the table's rows in the portrait window

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
  return count;
}

// The text after the last occurrence of the label, to the end of its line; "" when there is none.
std::string LastAfter(const std::string& log, const std::string& label) {
  size_t at = log.rfind(label);
  if (at == std::string::npos) return "";
  at += label.size();
  return log.substr(at, log.find('\n', at) - at);
}

void TurnWheelOneNotch() {
  INPUT in = {};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_WHEEL;
  in.mi.mouseData = static_cast<DWORD>(-WHEEL_DELTA);
  SendInput(1, &in, sizeof in);
}

// Row 5 pressed, then Ctrl+N: row 5 takes its next part (the round rect of 'PICT' 202, which the
// eyes show) and the caption's code says so; row 0 keeps its part. Then a wheel notch over the
// portrait. The window lies inside the frame's area, its caption below the menu bar.
TEST_F(DeliverablesTest, APressedRowIsTheOneCtrlNChangesAndTheWheelRaisesNoError) {
  std::string folder = Copy(kMorva, "rows");
  const RECT kLeftEye = {20, 20, 80, 60}, kRightEye = {90, 20, 150, 60};
  constexpr int kViewWidth = 60;
  RECT window = {}, area = {};
  Ink eyes[2];
  int step = 0, waited = 0;
  size_t drawn = 0;
  std::string trace = TraceOfRun(folder + "morva.exe", folder, [&](DWORD process) {
    HWND frame = FrameOf(process, kMorva.title);
    HWND portrait = DocumentWindowOf(frame, "Portrait");
    std::string log = Log(folder, kMorva);
    if (!portrait || !Has(log, kMorva.ready) || CountOf(log, "portrait drawn: ") == 0) return;
    ++waited;
    if (step == 0 && waited > 5) {
      GetWindowRect(portrait, &window);
      GetWindowRect(FindWindowExA(frame, nullptr, "MDICLIENT", nullptr), &area);
      ClickAt(portrait, {kTableLeft + 100, 5 * kCellHeight + kCellHeight / 2});
      step = 1;
      waited = 0;
    } else if (step == 1 && (Has(log, "row chosen: 5\n") || waited > 20)) {
      drawn = CountOf(log, "portrait drawn: ");
      PressCtrlWith('N');
      step = 2;
      waited = 0;
    } else if (step == 2 && (CountOf(log, "portrait drawn: ") > drawn || waited > 30) && waited > 5) {
      Screenshot shot = TakeScreenshot();
      if (shot.Taken()) {
        eyes[0] = InkIn(shot, portrait, kLeftEye);
        eyes[1] = InkIn(shot, portrait, kRightEye);
      }
      POINT inside = {100, 200};  // the window's background, below the eyes and left of the table
      ClientToScreen(portrait, &inside);
      SetCursorPos(inside.x, inside.y);
      TurnWheelOneNotch();
      step = 3;
      waited = 0;
    } else if (step == 3 && waited > 10) {
      PostMessageA(frame, WM_CLOSE, 0, 0);
      step = 4;
    }
  });
  std::string log = Log(folder, kMorva);
  ASSERT_EQ(step, 4) << log;
  EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
  EXPECT_GE(window.top, area.top) << "the portrait window's caption lies under the menu bar";
  EXPECT_GE(window.left, area.left);
  EXPECT_LE(window.right, area.right);
  EXPECT_LE(window.bottom, area.bottom);
  EXPECT_TRUE(Has(log, "row chosen: 5\n")) << log;
  std::string code = LastAfter(log, "portrait: code ");
  Intercode decoded;
  ASSERT_TRUE(DecodeIntercode(decoded, code.data(), code.size())) << code;
  for (int row = 0; row < kIntercodeRows; row++) EXPECT_EQ(decoded.values[row][0], row == 5 ? 3 : 1 + row % 4) << row;
  // The round rect of 'PICT' 202 in (4 6 38 34).
  const int kRoundRect[4] = {4, 6, 38, 34};
  for (int eye = 0; eye < 2; eye++) {
    SCOPED_TRACE(eye == 0 ? "left eye" : "right eye");
    EXPECT_EQ(eyes[eye].other, 0);
    EXPECT_NEAR(eyes[eye].left, eye == 0 ? kRoundRect[0] : kViewWidth - kRoundRect[2], 1);
    EXPECT_NEAR(eyes[eye].right, eye == 0 ? kRoundRect[2] : kViewWidth - kRoundRect[0], 1);
    EXPECT_NEAR(eyes[eye].top, kRoundRect[1], 1);
    EXPECT_NEAR(eyes[eye].bottom, kRoundRect[3], 1);
  }
  EXPECT_FALSE(Has(log, "error ")) << log;
}

// A code saved by an editor with CR LF after it opens as the portrait it codes; a second start with
// a document of junk hands it over, and the running morva shows a note saying it holds no code.
TEST_F(DeliverablesTest, ACodeDocumentWithItsLineEndOpensAndOneWithoutACodeGetsANote) {
  std::string folder = Copy(kMorva, "documents");
  Intercode code;
  for (int row = 0; row < kIntercodeRows; row++) code.values[row][0] = static_cast<uint16_t>(1 + (row + 2) % 4);
  EncodeIntercode(code);
  WriteWholeFile(folder + "code.mrv", std::string(code.text) + "\r\n");
  WriteWholeFile(folder + "junk.mrv", "this is no portrait code\r\n");
  int step = 0, waited = 0;
  std::string openedCode, secondTrace;
  bool noteVisible = false;
  Ink note;
  std::string trace = TraceOfRun(
      folder + "morva.exe", folder,
      [&](DWORD process) {
        HWND frame = FrameOf(process, kMorva.title);
        std::string log = Log(folder, kMorva);
        if (!frame || !Has(log, kMorva.ready)) return;
        ++waited;
        if (step == 0) {
          openedCode = LastAfter(log, "portrait: code ");
          secondTrace = TraceOfRun(folder + "morva.exe", folder, nullptr, "junk.mrv");
          step = 1;
          waited = 0;
        } else if (step == 1 && ((Has(log, "note: ") && waited > 5) || waited > 30)) {
          HWND noteWindow = DocumentWindowOf(frame, "Morva: note");
          noteVisible = noteWindow && IsWindowVisible(noteWindow);
          Screenshot shot = TakeScreenshot();
          RECT client = {};
          if (noteWindow && shot.Taken() && GetClientRect(noteWindow, &client)) note = InkIn(shot, noteWindow, client);
          PostMessageA(frame, WM_CLOSE, 0, 0);
          step = 2;
        }
      },
      "code.mrv");
  std::string log = Log(folder, kMorva);
  ASSERT_EQ(step, 2) << log;
  EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
  EXPECT_EQ(secondTrace.rfind("exit ", 0), 0u) << secondTrace;
  EXPECT_EQ(openedCode, code.text) << log;
  EXPECT_TRUE(Has(log, "open-file: junk.mrv\n")) << log;
  EXPECT_TRUE(Has(log, "note: junk.mrv holds no portrait code.\n")) << log;
  EXPECT_TRUE(noteVisible) << "no note window shows";
  EXPECT_GT(note.black, 50) << "the note shows no text";
}

}  // namespace
