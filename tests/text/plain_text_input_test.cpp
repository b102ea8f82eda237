// Plain text views driven by real input (SendInput): typing, the editing keys through
// system-key-down, caret moves that keep the pixel column, Shift-clicks, double clicks, a drag
// below the view that scrolls it while the pointer rests, and a burst of keys into a one-line
// field.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/import_patch.h"
#include "tests/support/text_view_support.h"
#include "tests/support/window_support.h"
#include "text/plain_text.h"

namespace {

// The editing keys, as an application's key handler passes them to the focused text.
const char kKeyLibrary[] = R"(
(define (system-key-down _code)
  (let ((_v t1) (_shift (shift-key?)))
    (cond ((= _code 8) (_v (text-backspace)) t)
          ((= _code 127) (_v (text-forward-delete)) t)
          ((= _code 13) (_v (text-key-down 13)) t)
          ((= _code 28) (_v (move-char-left _shift)) t)
          ((= _code 29) (_v (move-char-right _shift)) t)
          ((= _code 30) (_v (move-line-up _shift)) t)
          ((= _code 31) (_v (move-line-down _shift)) t)
          (t nil))))
)";

class PlainTextInputTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    Run(kTextViewLibrary);
    Run(kKeyLibrary);
    Run("(open-desktop)");
    Run("(define w (top 'w 40 40 300 200))");
    Run("(define t1 (text-view 't1 w 0 0 200 130 :erase? t))");
    Run("(set-focus t1)");
    Settle();
    Log();
  }
  void TearDown() override {
    Key(VK_SHIFT, KEYEVENTF_KEYUP);
    Button(MOUSEEVENTF_LEFTUP);
    Settle();
    PaintTest::TearDown();
  }
  ObjPlainText* Text() { return static_cast<ObjPlainText*>(Window("t1")); }
  void MoveTo(int x, int y) {
    SendPointerTo(Hwnd("t1"), x, y);
    Settle();
  }
  void Button(DWORD flags) { SendMouseButton(flags); }
  void Click(int x, int y) {
    MoveTo(x, y);
    Button(MOUSEEVENTF_LEFTDOWN);
    Button(MOUSEEVENTF_LEFTUP);
    Settle();
  }
  void DoubleClick(int x, int y) {
    MoveTo(x, y);
    SendLeftClicks(2);
    Settle();
  }
  std::string State() { return Run("(list (t1 (get-content)) (t1 (get-start)) (t1 (get-end)))"); }
  int32_t X(uint32_t line, uint32_t column) { return Text()->ColumnX(line, column); }
};

// While installed, counts the program's looks at its message queue and the paints begun of one
// window.
struct PumpWork {
  static inline int looks = 0, paints = 0;
  static inline HWND painted = nullptr;
  static inline decltype(&PeekMessageA) peek = nullptr;
  static inline decltype(&GetQueueStatus) status = nullptr;
  static inline decltype(&BeginPaint) beginPaint = nullptr;
  static BOOL STAND_IN Peek(MSG* message, HWND hwnd, UINT first, UINT last, UINT flags) {
    looks++;
    return peek(message, hwnd, first, last, flags);
  }
  static DWORD STAND_IN Status(UINT flags) {
    looks++;
    return status(flags);
  }
  static HDC STAND_IN Paint(HWND hwnd, PAINTSTRUCT* paint) {
    paints += hwnd == painted;
    return beginPaint(hwnd, paint);
  }

  explicit PumpWork(HWND window) {
    looks = paints = 0;
    painted = window;
    peek = reinterpret_cast<decltype(peek)>(peeks_.Original());
    status = reinterpret_cast<decltype(status)>(statuses_.Original());
    beginPaint = reinterpret_cast<decltype(beginPaint)>(paints_.Original());
  }
  ImportReplacement peeks_{"user32.dll", "PeekMessageA", reinterpret_cast<void*>(Peek)};
  ImportReplacement statuses_{"user32.dll", "GetQueueStatus", reinterpret_cast<void*>(Status)};
  ImportReplacement paints_{"user32.dll", "BeginPaint", reinterpret_cast<void*>(Paint)};
};

// The field's pixels, the blinking caret's column left out.
std::vector<uint32_t> FieldPixels(ObjPlainText* field, const RECT& all) {
  std::vector<uint32_t> pixels = ClientPixels(field->nativeWindow.Hwnd(), all);
  POINT caret;
  if (field->caret.Made() && GetCaretPos(&caret) && caret.x >= 0 && caret.x < all.right)
    for (int y = std::max<int>(caret.y, 0); y < std::min<int>(caret.y + field->caret.Height(), all.bottom); y++)
      pixels[y * all.right + caret.x] = 0xFF000000;  // no pixel's colour
  return pixels;
}

TEST_F(PlainTextInputTest, TypingAndTheEditingKeys) {
  ObjPlainText* t = Text();
  ASSERT_TRUE(t->caret.Focused());
  Type("Hello world");
  EXPECT_EQ(State(), "(Hello world 11 11)");
  POINT caret;
  GetCaretPos(&caret);
  EXPECT_EQ(caret.x, X(0, 11));
  EXPECT_EQ(caret.y, 0);
  Press(VK_BACK);
  Press(VK_LEFT);
  Press(VK_LEFT);
  Press(VK_DELETE);
  EXPECT_EQ(State(), "(Hello wol 8 8)");
  Press(VK_RETURN);
  Type("ab");
  EXPECT_EQ(State(), "(Hello wo\rabl 11 11)");
  EXPECT_EQ(Run("(list (t1 (get-nb-lines)) (t1 (get-point 11)))"), "(2 (26 . " + std::to_string(X(1, 2)) + "))");
  GetCaretPos(&caret);
  EXPECT_EQ(caret.x, X(1, 2));
  EXPECT_EQ(caret.y, 13);
  // Up and down keep the pixel column; up on the first line goes to the start.
  Press(VK_UP);
  EXPECT_EQ(Run("(t1 (get-start))"), "2");
  Press(VK_DOWN);
  EXPECT_EQ(Run("(t1 (get-start))"), "11");
  Press(VK_DOWN);
  EXPECT_EQ(Run("(t1 (get-start))"), "12");
  Press(VK_UP);
  Press(VK_UP);
  EXPECT_EQ(Run("(t1 (get-start))"), "0");
  // Shift extends from the anchor.
  Key(VK_SHIFT, 0);
  Press(VK_RIGHT);
  Press(VK_RIGHT);
  Key(VK_SHIFT, KEYEVENTF_KEYUP);
  Settle();
  EXPECT_EQ(Run("(t1 (get-selection))"), "(0 . 2)");
  Type("J");
  EXPECT_EQ(State(), "(Jllo wo\rabl 1 1)");
}

TEST_F(PlainTextInputTest, ClicksShiftClicksAndDoubleClicks) {
  Run("(t1 (set-text \"one two,,three\" 14))");
  Settle();
  Click(X(0, 2), 5);
  EXPECT_EQ(Run("(t1 (get-selection))"), "(2 . 2)");
  Key(VK_SHIFT, 0);
  Click(X(0, 6), 5);
  Key(VK_SHIFT, KEYEVENTF_KEYUP);
  Settle();
  EXPECT_EQ(Run("(t1 (get-selection))"), "(2 . 6)");
  Sleep(GetDoubleClickTime() + 50);
  DoubleClick(X(0, 5) + 1, 5);
  EXPECT_EQ(Run("(t1 (get-selection))"), "(4 . 7)");
  Sleep(GetDoubleClickTime() + 50);
  DoubleClick(X(0, 8) + 1, 5);
  EXPECT_EQ(Run("(t1 (get-selection))"), "(8 . 9)");  // between two non-letters: one character
}

TEST_F(PlainTextInputTest, ADragBelowTheViewScrollsWhileThePointerRests) {
  std::string lines;
  for (int i = 0; i < 40; i++) lines += "line\r";
  Text()->SetText(reinterpret_cast<const uint8_t*>(lines.data()), static_cast<uint32_t>(lines.size()));
  Settle();
  Log();
  MoveTo(1, 5);
  Button(MOUSEEVENTF_LEFTDOWN);
  Settle();
  MoveTo(5, 150);
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 500) {
    Sleep(5);
    Pump();
  }
  DWORD elapsed = GetTickCount() - start + 100;
  Button(MOUSEEVENTF_LEFTUP);
  Settle();
  std::string log = Log();
  int scrolls = 0;
  for (size_t at = log.find("(scroll t1 "); at != std::string::npos; at = log.find("(scroll t1 ", at + 1)) {
    EXPECT_EQ(log.substr(at, 16), "(scroll t1 0 10)");
    scrolls++;
  }
  // At most one scroll every two ticks, and more than one while the pointer rests.
  EXPECT_GT(scrolls, 1);
  EXPECT_LE(scrolls, static_cast<int>(elapsed * 60 / 1000 / 2) + 1);
  EXPECT_EQ(Run("(t1 (get-scroll-v))"), std::to_string(10 * scrolls));
  EXPECT_EQ(Run("(t1 (get-start))"), "0");
  EXPECT_NE(Run("(t1 (get-end))"), "0");
}

// Keys that all wait before the program looks at them (as a barcode reader or a pasting tool types
// them) go into a one-line field whole and in order. The field, scrolled along with every key, is
// drawn once at the burst's end and shows then what a fresh repaint shows; the pump looks at the
// queue a few times for each key, not once for every kind of message it might hold. A key that
// comes alone scrolls the field's pixels and draws it at once, as before.
TEST_F(PlainTextInputTest, ABurstOfKeysIsTakenWholeAndDrawnOnceAtItsEnd) {
  const RECT all{0, 0, 200, 16};
  Run("(define f1 (text-view 'f1 w 150 0 200 16 :erase? t))");
  Run("(set-focus f1)");
  Settle();
  auto* field = static_cast<ObjPlainText*>(Window("f1"));
  std::string typed;
  for (int i = 0; i < 400; i++) typed += "abcdefghijklmnopqrstuvwxyz0123456789"[i % 36];
  {
    PumpWork work(Hwnd("w"));
    ASSERT_NE(PumpWork::peek, nullptr);
    ASSERT_NE(PumpWork::beginPaint, nullptr);
    Type(typed);
    EXPECT_LE(PumpWork::paints, 2);
    EXPECT_LE(PumpWork::looks, 10 * static_cast<int>(typed.size()));
  }
  EXPECT_EQ(Run("(f1 (get-content))"), typed);
  EXPECT_EQ(Run("(list (f1 (get-start)) (f1 (get-end)))"), "(400 400)");
  EXPECT_GT(field->scroll.H(), 0);
  POINT caret;
  ASSERT_TRUE(GetCaretPos(&caret));
  EXPECT_EQ(caret.x, field->LinePoint(0, 400, kAnchorTop).h);
  const std::vector<uint32_t> shown = FieldPixels(field, all);
  Run("(f1 (inval-view))");
  Settle();
  EXPECT_EQ(FieldPixels(field, all), shown);

  // A key pressed while none waits: its scroll repaints the window at once.
  const uint16_t h = field->scroll.H();
  {
    PumpWork work(Hwnd("w"));
    Key('X', 0);
    Settle();
    EXPECT_EQ(PumpWork::paints, 1);
    Key('X', KEYEVENTF_KEYUP);
    Settle();
  }
  EXPECT_GT(field->scroll.H(), h);
  EXPECT_EQ(Run("(f1 (get-content))"), typed + "x");
  const std::vector<uint32_t> once = FieldPixels(field, all);
  Run("(f1 (inval-view))");
  Settle();
  EXPECT_EQ(FieldPixels(field, all), once);
}

}  // namespace
