// morva used as a person uses it, with real input under Wine: a row of the table pressed is the one
// Ctrl+N changes, the portrait window shows whole below the menu bar, a wheel notch raises no error,
// a code document saved with a line end opens and one that holds no code gets a note. The row Ctrl+N
// changes is the highlighted one whatever was pressed, and the wheel leaves a table that shows every
// row still.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "morva/intercode.h"
#include "tests/support/deliverables_support.h"
#include "tests/support/program_run.h"

namespace {

constexpr int kCellHeight = 16, kTableLeft = 300;  // the table's rows in the portrait window
constexpr int kTableWidth = 260, kRows = 22;

void TurnWheel(int notches) {
  for (int i = 0; i < notches; i++) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_WHEEL;
    in.mi.mouseData = static_cast<DWORD>(-WHEEL_DELTA);
    SendInput(1, &in, sizeof in);
  }
}

// Runs the copy of morva in the folder; once its portrait is drawn, `step` is called at every poll
// with its frame, its portrait window and its log.
std::string RunUntilThePortraitIsDrawn(
    const std::string& folder, const std::function<std::string()>& readLog,
    const std::function<void(HWND frame, HWND portrait, const std::string& log)>& step) {
  return TraceOfRun(folder + "morva.exe", folder, [&](DWORD process) {
    HWND frame = FrameOf(process, kMorva.title);
    HWND portrait = DocumentWindowOf(frame, "Portrait");
    std::string log = readLog();
    if (portrait && Has(log, kMorva.ready) && CountOf(log, "portrait drawn: ") > 0) step(frame, portrait, log);
  });
}

// The rows of the table whose band the screen shows inverted: mostly black.
std::vector<int> HighlightedRows(const Screenshot& shot, HWND portrait) {
  std::vector<int> rows;
  for (int row = 0; row < kRows; row++) {
    RECT band = {kTableLeft, row * kCellHeight, kTableLeft + kTableWidth, (row + 1) * kCellHeight};
    if (InkIn(shot, portrait, band).black > kTableWidth * kCellHeight / 2) rows.push_back(row);
  }
  return rows;
}

// The table's pixels on the screen.
std::string TablePixels(const Screenshot& shot, HWND portrait) {
  POINT corner = {kTableLeft, 0};
  ClientToScreen(portrait, &corner);
  std::string pixels;
  for (int y = corner.y; y < corner.y + kRows * kCellHeight && y < shot.height; y++)
    if (y >= 0 && corner.x >= 0 && corner.x + kTableWidth <= shot.width)
      pixels += shot.pixels.substr((static_cast<size_t>(y) * shot.width + corner.x) * 3, kTableWidth * 3);
  return pixels;
}

// The rows whose part differs between two codes.
std::vector<int> ChangedRows(const std::string& before, const std::string& after) {
  Intercode a, b;
  if (!DecodeIntercode(a, before.data(), before.size()) || !DecodeIntercode(b, after.data(), after.size())) return {-1};
  std::vector<int> rows;
  for (int row = 0; row < kIntercodeRows; row++)
    if (a.values[row][0] != b.values[row][0]) rows.push_back(row);
  return rows;
}

std::string RowsText(const std::vector<int>& rows) {
  std::string text = "{";
  for (int row : rows) text += (text.size() > 1 ? " " : "") + std::to_string(row);
  return text + "}";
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
  auto readLog = [&] { return Log(folder, kMorva); };
  std::string trace = RunUntilThePortraitIsDrawn(folder, readLog, [&](HWND frame, HWND portrait,
                                                                      const std::string& log) {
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
      TurnWheel(1);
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

// Each round does what a person does to the table, then the screen is read and Ctrl+N pressed: the
// rows the table highlights and the rows Ctrl+N changed are one and the same. Right after start row
// 0 is both; a press below the last row keeps row 5; a press on the table's leftmost pixel column,
// which the table takes for the row's title, highlights row 9; twelve wheel notches over a table
// that shows all its rows leave it as it was.
TEST_F(DeliverablesTest, TheRowCtrlNChangesIsTheHighlightedRow) {
  std::string folder = Copy(kMorva, "highlight");
  struct Round {
    const char* what;
    std::function<void(HWND portrait)> act;
    std::vector<int> highlighted, changed;
  };
  std::string beforeWheel, afterWheel;
  std::vector<Round> rounds = {
      {"after start", [](HWND) {}, {}, {}},
      {"a press on row 5", [](HWND p) { ClickAt(p, {kTableLeft + 100, 5 * kCellHeight + kCellHeight / 2}); }, {}, {}},
      {"a press below the last row", [](HWND p) { ClickAt(p, {kTableLeft + 100, kRows * kCellHeight + 4}); }, {}, {}},
      {"a press on the leftmost pixel column",
       [](HWND p) { ClickAt(p, {kTableLeft, 9 * kCellHeight + kCellHeight / 2}); }, {}, {}},
      {"twelve wheel notches",
       [&](HWND p) {
         Screenshot shot = TakeScreenshot();
         beforeWheel = TablePixels(shot, p);
         POINT over = {kTableLeft + 100, 12 * kCellHeight};
         ClientToScreen(p, &over);
         SetCursorPos(over.x, over.y);
         TurnWheel(12);
       },
       {}, {}},
  };
  size_t round = 0;
  int phase = 0, waited = 0;
  size_t codes = 0;
  std::string code;
  auto readLog = [&] { return Log(folder, kMorva); };
  std::string trace = RunUntilThePortraitIsDrawn(folder, readLog, [&](HWND frame, HWND portrait,
                                                                      const std::string& log) {
    ++waited;
    if (round == rounds.size()) {
      if (phase == 0) PostMessageA(frame, WM_CLOSE, 0, 0);
      phase = 1;
    } else if (phase == 0 && waited > 5) {
      rounds[round].act(portrait);
      phase = 1;
      waited = 0;
    } else if (phase == 1 && waited > 8) {
      Screenshot shot = TakeScreenshot();
      if (shot.Taken()) rounds[round].highlighted = HighlightedRows(shot, portrait);
      if (round == rounds.size() - 1) afterWheel = TablePixels(shot, portrait);
      codes = CountOf(log, "portrait: code ");
      code = LastAfter(log, "portrait: code ");
      PressCtrlWith('N');
      phase = 2;
      waited = 0;
    } else if (phase == 2 && (CountOf(log, "portrait: code ") > codes || waited > 30)) {
      rounds[round].changed = ChangedRows(code, LastAfter(log, "portrait: code "));
      ++round;
      phase = 0;
      waited = 0;
    }
  });
  std::string log = Log(folder, kMorva);
  ASSERT_EQ(round, rounds.size()) << log;
  EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
  const int expected[] = {0, 5, 5, 9, 9};
  for (size_t i = 0; i < rounds.size(); i++) {
    SCOPED_TRACE(rounds[i].what);
    EXPECT_EQ(RowsText(rounds[i].highlighted), RowsText({expected[i]}));
    EXPECT_EQ(RowsText(rounds[i].changed), RowsText({expected[i]}));
  }
  EXPECT_FALSE(beforeWheel.empty());
  EXPECT_TRUE(beforeWheel == afterWheel) << "the wheel moved a table that shows every row";
  EXPECT_FALSE(Has(log, "error ")) << log;
}

}  // namespace
