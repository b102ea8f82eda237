// morva's note as a person meets it, with real input under Wine: it closes with its close box and
// when a code opens, and a code retyped by hand (I, O and l where the code has +, = and -) opens. A
// Spanish morva's texts, the note's among them, keep their letters.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "morva/intercode.h"
#include "storage/resource_manager.h"
#include "tests/support/deliverables_support.h"
#include "tests/support/program_run.h"

namespace {

bool IsCloseBox(HWND window, int x, int y) {
  DWORD_PTR hit = 0;
  return SendMessageTimeoutA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 2000, &hit) && hit == HTCLOSE;
}

// The middle of the window's close box, in its client coordinates (above its client area), found by
// asking the window what lies under points of its caption's right end; false when it has none.
bool CloseBoxOf(HWND window, POINT* middle) {
  RECT r = {};
  if (!GetWindowRect(window, &r)) return false;
  constexpr int kStep = 3;  // finer than any close box
  for (int y = r.top; y < r.top + 40 && y < r.bottom; y += kStep)
    for (int x = r.right - 60; x < r.right; x += kStep) {
      if (!IsCloseBox(window, x, y)) continue;
      int left = x, right = x, top = y, bottom = y;
      while (IsCloseBox(window, left - 1, y)) left--;
      while (IsCloseBox(window, right + 1, y)) right++;
      while (IsCloseBox(window, x, top - 1)) top--;
      while (IsCloseBox(window, x, bottom + 1)) bottom++;
      *middle = {(left + right) / 2, (top + bottom) / 2};
      return ScreenToClient(window, middle) != 0;
    }
  return false;
}

// A document without a code gets a note; its close box closes it. A second one brings it back, and
// a code retyped by hand (I, O and l where the code has +, = and -) opens as the code and takes the
// note away.
TEST_F(DeliverablesTest, TheNoteClosesByItsBoxAndWhenARetypedCodeOpens) {
  std::string folder = Copy(kMorva, "note");
  Intercode code;
  std::string retyped;
  for (uint32_t seed = 1; retyped.empty() && seed < 10000; seed++) {
    uint32_t state = seed;
    for (int row = 0; row < kIntercodeRows; row++) {
      state = state * 1103515245u + 12345u;
      code.values[row][0] = static_cast<uint16_t>(1 + (state >> 16) % 4);
    }
    EncodeIntercode(code);
    std::string text = code.text;
    if (text.find('+') == std::string::npos || text.find('=') == std::string::npos ||
        text.find('-') == std::string::npos)
      continue;
    for (char& c : text) c = c == '+' ? 'I' : c == '=' ? 'O' : c == '-' ? 'l' : c;
    retyped = text;
  }
  ASSERT_FALSE(retyped.empty());
  WriteWholeFile(folder + "junk.mrv", "this is no portrait code\r\n");
  WriteWholeFile(folder + "retyped.mrv", retyped + "\r\n");
  int step = 0, waited = 0;
  bool closeBoxFound = false, shownAtStart = false, goneAfterBox = true, shownAgain = false, goneAfterCode = false;
  size_t codes = 0;
  std::string trace = TraceOfRun(
      folder + "morva.exe", folder,
      [&](DWORD process) {
        HWND frame = FrameOf(process, kMorva.title);
        HWND note = DocumentWindowOf(frame, "Morva: note");
        std::string log = Log(folder, kMorva);
        if (!frame || !Has(log, kMorva.ready)) return;
        ++waited;
        bool noteShows = note && IsWindowVisible(note);
        if (step == 0 && (noteShows || waited > 30) && waited > 5) {
          shownAtStart = noteShows;
          POINT box;
          closeBoxFound = noteShows && CloseBoxOf(note, &box);
          if (closeBoxFound) ClickAt(note, box);
          step = 1;
          waited = 0;
        } else if (step == 1 && waited > 10) {
          goneAfterBox = !noteShows;
          TraceOfRun(folder + "morva.exe", folder, nullptr, "junk.mrv");
          step = 2;
          waited = 0;
        } else if (step == 2 && ((CountOf(log, "note: ") == 2 && noteShows) || waited > 30) && waited > 3) {
          shownAgain = noteShows;
          codes = CountOf(log, "portrait: code ");
          TraceOfRun(folder + "morva.exe", folder, nullptr, "retyped.mrv");
          step = 3;
          waited = 0;
        } else if (step == 3 && ((CountOf(log, "portrait: code ") > codes && waited > 5) || waited > 30)) {
          goneAfterCode = !noteShows;
          PostMessageA(frame, WM_CLOSE, 0, 0);
          step = 4;
        }
      },
      "junk.mrv");
  std::string log = Log(folder, kMorva);
  ASSERT_EQ(step, 4) << log;
  EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
  EXPECT_TRUE(shownAtStart) << log;
  EXPECT_TRUE(closeBoxFound) << "the note has no close box";
  EXPECT_TRUE(goneAfterBox) << "the close box left the note up";
  EXPECT_TRUE(shownAgain) << log;
  EXPECT_EQ(LastAfter(log, "portrait: code "), code.text) << retyped << "\n" << log;
  EXPECT_FALSE(Has(log, "note: retyped.mrv")) << log;
  EXPECT_TRUE(goneAfterCode) << "the note stays once a code opened";
}

// A copy of the disc's morva, its fork in Spanish: the settings block's language byte (48) is 2.
std::string SpanishMorva(const std::string& folder) {
  CreateDirectoryA(folder.c_str(), nullptr);
  for (const char* file : {"morva.exe", "morva.RI"})
    CopyFileA(Packaged("x86_64", std::string("disc\\") + file).c_str(), (folder + file).c_str(), FALSE);
  std::string fork = ReadWholeFile(folder + "morva.RI");
  if (OpenPath(folder + "morva.RI", true) <= 0) return "";
  const std::string settings = ResourceData("PREF", 256);
  CloseAllResFiles();
  const size_t at = fork.find(settings);
  if (settings.size() < 49 || at == std::string::npos) return "";
  fork[at + 48] = 2;
  WriteWholeFile(folder + "morva.RI", fork);
  return folder;
}

// A Spanish morva writes its texts with their letters, as Windows shows them: its open dialog,
// reached from the keyboard through its first menu's first item, "Abrir un c\u00f3digo" with the
// type "C\u00f3digos de retrato", and its note on a document without a code.
TEST_F(DeliverablesTest, ASpanishMorvaWritesItsTextsWithTheirLetters) {
  const std::string folder = SpanishMorva(scratch.File("spanish") + "\\");
  ASSERT_FALSE(folder.empty());
  WriteWholeFile(folder + "junk.mrv", "this is no portrait code\r\n");
  constexpr int kCombo = 0x470;  // the open dialog's file types (cmb1)
  wchar_t caption[64] = L"", types[64] = L"";
  int step = 0, waited = 0;
  std::string trace = TraceOfRun(
      folder + "morva.exe", folder,
      [&](DWORD process) {
        HWND frame = FrameOf(process, kMorva.title);
        if (!frame || !Has(Log(folder, kMorva), kMorva.ready)) return;
        ++waited;
        if (step == 0 && waited > 5) {
          for (WORD key : {VK_MENU, VK_DOWN, VK_RETURN}) {
            PressKey(key);
            Sleep(kPollMilliseconds);
          }
          step = 1;
          waited = 0;
        } else if (step == 1 && (VisibleDialogOf(process) || waited > 50)) {
          if (HWND dialog = VisibleDialogOf(process)) {
            GetWindowTextW(dialog, caption, 64);
            GetDlgItemTextW(dialog, kCombo, types, 64);
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
          }
          step = 2;
          waited = 0;
        } else if (step == 2 && waited > 5) {
          PostMessageA(frame, WM_CLOSE, 0, 0);
          step = 3;
        }
      },
      "junk.mrv");
  const std::string log = Log(folder, kMorva);
  ASSERT_EQ(step, 3) << log;
  EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
  EXPECT_TRUE(Has(log, "language: 2 spanish\n")) << log;
  EXPECT_EQ(std::wstring(caption), L"Abrir un c\u00f3digo");
  EXPECT_EQ(std::wstring(types), L"C\u00f3digos de retrato (*.mrv)");
  EXPECT_TRUE(Has(log, "note: junk.mrv no contiene ning\xFAn c\xF3" "digo de retrato.\n")) << log;
}

}  // namespace
