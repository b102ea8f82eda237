// Text views after undo, redo, Cut, Clear, typing and the application's Open given with real keys
// (SendInput), and after changes of their width and size, each step's pixels against a fresh repaint
// of the view: an undo right after Open leaves the new document whole, the view stays scrolled
// within its text and shows the caret's line after undo and redo, a redone styled paste is laid out
// in its own styles before it scrolls, undo and redo bring back blank spaces and linked objects, a
// word pushed down to the next line leaves the line above redrawn, and no change of width or size
// leaves the view scrolled past its text.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/styled_text_support.h"
#include "tests/support/text_view_support.h"
#include "tests/support/window_support.h"
#include "text/styled_text.h"

namespace {

// An application's editing keys: Ctrl+Z undoes the newest record (ending the edit first) and keeps
// it for Ctrl+Y, Ctrl+X, Ctrl+C and Ctrl+V are the clipboard commands, Delete deletes forward, and
// Ctrl+O is the application's Open: it notes how many records its history held, clears it and sets
// the text of `next-document`, ending the edit first when `open-stops-undo` is true.
// box is a linked object of 20 x 10 that notes its position and its closing.
const char kUndoKeysLibrary[] = R"(
(define redos nil)
(define accept-style? t)
(define next-document "")
(define open-stops-undo nil)
(define (system-key-down _code)
  (let ((_v (get-focus)))
    (cond ((control-key?)
           (cond ((= _code 79)
                  (when open-stops-undo (_v (stop-current-undo)))
                  (note 'history (length undos))
                  (set! undos nil)
                  (set! redos nil)
                  (_v (set-text next-document (string-length next-document)))
                  t)
                 ((= _code 90)
                  (_v (stop-current-undo))
                  (when undos (set! redos (cons (car undos) redos)) (set! undos (cdr undos)) (_v (execute-undo (car redos))))
                  t)
                 ((= _code 89)
                  (when redos (set! undos (cons (car redos) undos)) (set! redos (cdr redos)) (_v (redo-undo (car undos))))
                  t)
                 ((= _code 88) (_v (cut)) t)
                 ((= _code 67) (_v (copy)) t)
                 ((= _code 86) (_v (paste)) t)
                 (t nil)))
          ((= _code 127) (_v (text-forward-delete)) t)
          (t nil))))
(define box (new-class 'box))
(box (defslot name :default nil))
(box (defslot link-margins :default nil))
(box (define (get-size-x) 20))
(box (define (get-size-y) 10))
(box (define (set-linked-object-position _text _point) (note 'position name)))
(box (define (close-linked-object) (note 'close name)))
(define (make-box _name) (let ((_b (make-instance box))) (put! _b name _name) _b))
(define heading (make-instance Text-Style))
(heading (link-object))
(heading (set-text-style-size 28))
(heading (set-text-style-style 1))
)";

constexpr uint32_t kMasked = 0xFF000000;  // no pixel's colour: pixels are 0x00RRGGBB

class TextUndoViewTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    Run(kTextViewLibrary);
    Run(kStyledLibrary);
    Run(kUndoKeysLibrary);
    Run("(open-desktop)");
    Run("(define w (top 'w 40 40 420 200))");
  }
  void TearDown() override {
    Key(VK_CONTROL, KEYEVENTF_KEYUP);
    Settle();
    PaintTest::TearDown();
  }
  ObjPlainText* Text(const char* name) { return static_cast<ObjPlainText*>(Window(name)); }
  void Focus(const char* name) {
    Run(std::string("(set-focus ") + name + ")");
    Settle();
  }
  std::string Content(const char* name) { return Run(std::string("(") + name + " (get-content))"); }
  // A styled view's runs as (start end font size), checked whole.
  std::string StyledRuns(const char* name) {
    const ObjText* t = static_cast<const ObjText*>(Window(name));
    EXPECT_EQ(RunFaults(t), "") << name;
    return FontRuns(t);
  }
  void SetText(const char* name, const std::string& text) {
    Text(name)->SetText(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
  }
  int32_t ScrollV(const char* name) { return static_cast<int32_t>(Text(name)->scroll.V()); }
  int32_t TextHeight(const char* name) {
    ObjPlainText* t = Text(name);
    return t->SumLineHeights(0, static_cast<int64_t>(t->lines.Count()) - 1);
  }
  int32_t ViewHeight(const char* name) {
    const Rect& r = Text(name)->rects.ViewRect();
    return r.bottom - r.top;
  }
  // Where the view is scrolled when its last line is at its bottom, or 0 when the text fits.
  int32_t LastLineAtBottom(const char* name) { return std::max(TextHeight(name) - ViewHeight(name), 0); }
  // The caret at the end of the text, scrolled into view.
  void ScrollToTheEnd(const char* name) {
    const std::string v = name;
    Run("(" + v + " (set-selection (" + v + " (get-length)) (" + v + " (get-length)))) (" + v + " (auto-scroll))");
  }
  static std::string FortyLines() {
    std::string text = "line 1";
    for (int i = 2; i <= 40; i++) text += "\rline " + std::to_string(i);
    return text;
  }
  // The caret stands at the caret's offset inside the view.
  void ExpectCaretShown(const char* name, const std::string& step) {
    ObjPlainText* t = Text(name);
    ASSERT_TRUE(t->caret.Made()) << step;
    uint32_t line, column;
    t->LineColumnOfOffset(t->selection.Start(), &line, &column);
    Point p = t->LinePoint(line, column, kAnchorTop);
    p.v += t->lines[line].spaceAbove + t->lines[line].extraAbove;
    POINT caret;
    GetCaretPos(&caret);
    EXPECT_EQ(caret.x, p.h) << step;
    EXPECT_EQ(caret.y, p.v) << step;
    EXPECT_GE(caret.y, 0) << step;
    EXPECT_LT(caret.y, ViewHeight(name)) << step;
  }
  // The view's pixels as the steps left them, the blinking caret left out.
  std::vector<uint32_t> Pixels(const char* name) {
    Settle();
    Repaint();
    RECT all;
    GetClientRect(Hwnd(name), &all);
    std::vector<uint32_t> pixels = ClientPixels(Hwnd(name), all);
    ObjPlainText* t = Text(name);
    POINT caret;
    if (t->caret.Made() && GetCaretPos(&caret))
      for (int y = std::max<int>(caret.y, 0); y < std::min<int>(caret.y + t->caret.Height(), all.bottom); y++)
        if (caret.x >= 0 && caret.x < all.right) pixels[y * all.right + caret.x] = kMasked;
    return pixels;
  }
  // The view shows what a fresh repaint of it shows, and some text; answers its pixels.
  std::vector<uint32_t> ExpectFreshlyPainted(const char* name, const std::string& step) {
    const std::vector<uint32_t> shown = Pixels(name);
    Run(std::string("(") + name + " (inval-view))");
    const std::vector<uint32_t> fresh = Pixels(name);
    EXPECT_EQ(shown, fresh) << step;
    int ink = 0;
    for (uint32_t p : shown) ink += p != 0xFFFFFF && p != kMasked;
    EXPECT_GT(ink, 20) << step << ": the view shows some of its text";
    return shown;
  }
};

TEST_F(TextUndoViewTest, UndoRedoCutAndClearLeaveAPlainViewScrolledWithinItsText) {
  Run("(define t1 (text-view 't1 w 0 0 300 160 :erase? t :save-undo? t))");
  Run("(define src (text-view 'src w 0 310 100 20))");
  std::string forty;
  for (int i = 1; i <= 40; i++) forty += "\rline " + std::to_string(i);
  SetText("src", forty);
  Run("(src (select-all)) (src (copy))");
  SetText("t1", "one\rtwo\rthree\rfour");
  Run("(t1 (set-selection 18 18))");
  Focus("t1");
  const int32_t four = TextHeight("t1");
  ASSERT_EQ(four, 52);

  Control('V');
  ASSERT_EQ(Run("(t1 (get-nb-lines))"), "44");
  EXPECT_EQ(ScrollV("t1"), LastLineAtBottom("t1"));
  ExpectCaretShown("t1", "paste");
  const std::vector<uint32_t> pasted = ExpectFreshlyPainted("t1", "paste");

  Control('Z');
  EXPECT_EQ(Content("t1"), "one\rtwo\rthree\rfour");
  EXPECT_EQ(ScrollV("t1"), 0) << "undo of the paste";
  ExpectCaretShown("t1", "undo of the paste");
  ExpectFreshlyPainted("t1", "undo of the paste");

  Control('Y');
  EXPECT_EQ(ScrollV("t1"), LastLineAtBottom("t1")) << "redo of the paste";
  ExpectCaretShown("t1", "redo of the paste");
  EXPECT_EQ(ExpectFreshlyPainted("t1", "redo of the paste"), pasted);

  // Scrolled to the end, the last 15 lines cut: the view comes back to the last line, and stays
  // where it is while the position is still within the text.
  Run("(t1 (set-selection (t1 (get-line-offset 28)) (t1 (get-length))))");
  Control('X');
  ASSERT_EQ(Run("(t1 (get-nb-lines))"), "29");
  EXPECT_EQ(ScrollV("t1"), LastLineAtBottom("t1")) << "cut";
  ExpectFreshlyPainted("t1", "cut");
  Run("(t1 (pixel-scroll 0 -100 t))");
  const int32_t within = ScrollV("t1");
  Run("(t1 (set-selection (t1 (get-line-offset 27)) (t1 (get-length))))");
  Control('X');
  EXPECT_EQ(ScrollV("t1"), within) << "a cut that leaves the view within the text does not scroll";
  ExpectFreshlyPainted("t1", "second cut");
  Control('Z');
  Control('Z');
  EXPECT_EQ(Run("(t1 (get-nb-lines))"), "44");
  EXPECT_EQ(ScrollV("t1"), LastLineAtBottom("t1")) << "undo of the cuts shows the caret's line";
  ExpectCaretShown("t1", "undo of the cuts");
  ExpectFreshlyPainted("t1", "undo of the cuts");

  // Clear of all but the first two lines from the end of the text.
  Run("(t1 (set-selection 7 (t1 (get-length)))) (t1 (clear))");
  EXPECT_EQ(Content("t1"), "one\rtwo");
  EXPECT_EQ(ScrollV("t1"), 0) << "clear";
  ExpectFreshlyPainted("t1", "clear");
}

// Typing, then the application's Open and Ctrl+Z, in a plain and a styled view: the typing's record
// names bytes of the text that Open replaced and never reaches the history, so the new document
// stays whole, runs included; an Open that ends the edit first (stop-current-undo) gets the record
// and clears it, as before. Typing in the new document is undone as ever.
TEST_F(TextUndoViewTest, UndoRightAfterOpeningAnotherDocumentLeavesItWhole) {
  Run("(define t1 (text-view 't1 w 0 0 200 160 :erase? t :save-undo? t))");
  Run("(define s1 (styled-field 's1 w 0 210 200 160 :erase? t))");
  const struct {
    const char* view;
    bool stops;
    const char* document;
  } cases[] = {
      {"t1", false, "second document, a new text"},
      {"t1", true, "second document, a new text"},
      {"s1", false, "another styled document"},
      {"s1", true, "another styled document"},
  };
  for (const auto& c : cases) {
    const std::string step = std::string(c.view) + (c.stops ? ", the edit stopped first: " : ": ");
    const std::string v = c.view;
    SetText(c.view, "first document");
    if (v == "s1") Run("(s1 (set-text-style heading 0 5))");
    Run("(set! undos nil) (set! redos nil) (set! next-document \"" + std::string(c.document) + "\")");
    Run(std::string("(set! open-stops-undo ") + (c.stops ? "t" : "nil") + ")");
    Run("(" + v + " (set-selection 0 0))");
    Focus(c.view);
    Type("HELLO ");
    ASSERT_EQ(Content(c.view), "HELLO first document") << step;
    Log();
    Control('O');
    EXPECT_EQ(Content(c.view), c.document) << step;
    EXPECT_EQ(Log(), c.stops ? "((history 1))" : "((history 0))") << step;
    // The runs of the styled view; none of the plain one.
    const auto runsNow = [&] { return v == "s1" ? StyledRuns("s1") : std::string(); };
    const std::string runs = runsNow();
    Control('Z');
    EXPECT_EQ(Content(c.view), c.document) << step << "undo after Open";
    EXPECT_EQ(Run("(list (length undos) (length redos))"), "(0 0)") << step;
    EXPECT_EQ(runsNow(), runs) << step << "undo after Open";
    Type("XY");
    ASSERT_EQ(Content(c.view), "XY" + std::string(c.document)) << step;
    Control('Z');
    EXPECT_EQ(Content(c.view), c.document) << step << "undo of the typing";
    EXPECT_EQ(runsNow(), runs) << step << "undo of the typing";
    ExpectFreshlyPainted(c.view, step + "undo of the typing");
  }
  // set-text inside group-actions: the group's one record holds only what came after it.
  SetText("t1", "old");
  Run("(set! undos nil)");
  Run("(t1 (group-actions (lambda () (t1 (set-selection 3 3)) (t1 (insert-string \"abc\")) (t1 (set-text \"new\" 3))"
      " (t1 (set-selection 3 3)) (t1 (insert-string \"X\")))))");
  ASSERT_EQ(Content("t1"), "newX");
  ASSERT_EQ(Run("(length undos)"), "1");
  Run("(t1 (execute-undo (car undos)))");
  EXPECT_EQ(Content("t1"), "new");
}

// Copied from a 28-point bold heading over short lines into an empty styled view, pasted, undone
// and redone: the redo ends where the paste did.
TEST_F(TextUndoViewTest, RedoOfAStyledPasteScrollsToItsOwnLayout) {
  Run("(define s1 (styled-field 's1 w 0 0 300 160 :erase? t))");
  Run("(define s0 (styled-field 's0 w 0 310 100 40 :erase? t))");
  for (int lines : {5, 12}) {
    const std::string step = std::to_string(lines) + " lines: ";
    std::string text = "Heading";
    for (int i = 1; i <= lines; i++) text += "\rline " + std::to_string(i);
    SetText("s0", text);
    Run("(s0 (set-text-style heading 0 7))");
    Run("(s0 (select-all)) (s0 (copy))");
    Run("(s1 (set-text \"\" 0)) (set! undos nil) (set! redos nil)");
    Focus("s1");

    Control('V');
    ASSERT_EQ(Content("s1"), text) << step;
    const int32_t pastedScroll = ScrollV("s1");
    EXPECT_EQ(pastedScroll, LastLineAtBottom("s1")) << step << "paste";
    ExpectCaretShown("s1", step + "paste");
    const std::vector<uint32_t> pasted = ExpectFreshlyPainted("s1", step + "paste");

    Control('Z');
    EXPECT_EQ(Content("s1"), "") << step;
    EXPECT_EQ(ScrollV("s1"), 0) << step << "undo";
    ExpectCaretShown("s1", step + "undo");

    Control('Y');
    EXPECT_EQ(Content("s1"), text) << step;
    EXPECT_EQ(ScrollV("s1"), pastedScroll) << step << "redo";
    ExpectCaretShown("s1", step + "redo");
    EXPECT_EQ(ExpectFreshlyPainted("s1", step + "redo"), pasted) << step << "redo";
  }
}

// "Words that fit the width, ..." laid out so that its first line ends with "width, ": a paste, the
// undo of a Cut and the redo of typing that lengthen "width," push the word down, and the first
// line is redrawn without it.
TEST_F(TextUndoViewTest, AWordPushedDownLeavesTheLineAboveRedrawn) {
  const std::string text = "Words that fit the width, and some more words to follow them";
  constexpr uint32_t kWidthStarts = 19, kInWidth = 22, kAfterWidth = 26;
  Run("(define s1 (styled-field 's1 w 0 0 300 160 :erase? t))");
  Run("(define s0 (styled-field 's0 w 0 310 100 40 :erase? t))");
  SetText("s0", "Paragraph");
  Run("(s0 (select-all)) (s0 (copy))");
  const auto start = [&] {
    SetText("s1", text);
    Run("(s1 (set-width 1000))");
    const int32_t x = Text("s1")->GetLinePositions(0)[kAfterWidth];
    Run("(s1 (set-width " + std::to_string(x) + "))");
    ASSERT_EQ(Run("(s1 (get-line-offset 1))"), std::to_string(kAfterWidth));
    Run("(s1 (set-selection " + std::to_string(kInWidth) + " " + std::to_string(kInWidth) + "))");
    Run("(set! undos nil) (set! redos nil)");
    ExpectFreshlyPainted("s1", "start");
  };
  // The word is pushed down: the second line starts with it.
  const auto pushedDown = [&](const std::string& step) {
    EXPECT_EQ(Content("s1"), text.substr(0, kInWidth) + "Paragraph" + text.substr(kInWidth)) << step;
    EXPECT_EQ(Run("(s1 (get-line-offset 1))"), std::to_string(kWidthStarts)) << step;
    ExpectFreshlyPainted("s1", step);
  };
  const auto back = [&](const std::string& step) {
    EXPECT_EQ(Content("s1"), text) << step;
    EXPECT_EQ(Run("(s1 (get-line-offset 1))"), std::to_string(kAfterWidth)) << step;
    ExpectFreshlyPainted("s1", step);
  };
  start();
  Focus("s1");
  Control('V');
  pushedDown("paste");
  Control('Z');
  back("undo of the paste");
  Control('Y');
  pushedDown("redo of the paste");
  Run("(s1 (set-selection " + std::to_string(kInWidth) + " " + std::to_string(kInWidth + 9) + "))");  // "Paragraph"
  Control('X');
  back("cut");
  Control('Z');
  pushedDown("undo of the cut");

  start();
  Type("Paragraph");
  pushedDown("typing");
  Control('Z');
  back("undo of the typing");
  Control('Y');
  pushedDown("redo of the typing");
}

// No change of width or size leaves a view scrolled past its text: it comes back to its last line at
// its bottom, or to its top when the text fits, and stays where it is while that is within the text.
TEST_F(TextUndoViewTest, ChangesOfWidthOrSizeKeepTheViewWithinItsText) {
  std::string paragraph;
  for (int i = 1; i <= 60; i++) paragraph += "word" + std::to_string(i) + " ";
  Run("(define s1 (styled-field 's1 w 0 0 300 160 :erase? t))");
  Run("(define t1 (text-view 't1 w 0 0 300 100 :erase? t :save-undo? t))");
  const auto scrolledToItsEnd = [&](const char* name) {
    ScrollToTheEnd(name);
    ASSERT_EQ(ScrollV(name), LastLineAtBottom(name));
    ASSERT_GT(ScrollV(name), 0);
    Focus(name);
  };
  // The caret, on the last line, stays in view unless the view stays where it was.
  const auto check = [&](const char* name, int32_t before, bool moved, const std::string& step) {
    EXPECT_EQ(ScrollV(name), moved ? LastLineAtBottom(name) : before) << step;
    EXPECT_EQ(moved, ScrollV(name) < before) << step;
    if (moved) ExpectCaretShown(name, step);
    ExpectFreshlyPainted(name, step);
  };
  // A wrapped styled view laid out to 100 pixels, widened and narrowed.
  struct WidthCase {
    int width;
    bool moves;
    const char* what;
  } widths[] = {{180, true, "widened, still taller than the view"},
                {300, true, "widened until the text fits"},
                {60, false, "narrowed"}};
  Run("(t1 (hide))");
  for (const WidthCase& c : widths) {
    SetText("s1", paragraph);
    Run("(s1 (set-width 100))");
    scrolledToItsEnd("s1");
    const int32_t before = ScrollV("s1");
    Run("(s1 (set-width " + std::to_string(c.width) + "))");
    check("s1", before, c.moves, c.what);
  }
  // A plain view of forty lines made taller, then shorter, by set-size.
  Run("(s1 (hide)) (t1 (show))");
  SetText("t1", FortyLines());
  for (int height : {160, 60}) {
    scrolledToItsEnd("t1");
    const int32_t before = ScrollV("t1");
    Run("(t1 (set-size '(" + std::to_string(height) + " . 300)))");
    ASSERT_EQ(ViewHeight("t1"), height);
    check("t1", before, height > 100, "set-size " + std::to_string(height));
  }
}

// A window made taller by a drag of its bottom border with the mouse, its view following it from
// size-update: the view, scrolled to its end, comes back to its last line at its bottom.
TEST_F(TextUndoViewTest, AViewGrownWithItsWindowByTheMouseKeepsWithinItsText) {
  Run("(define follower nil)");
  Run("(define grower (new-class 'grower pw))");
  Run("(txt (define (size-update _w _h) ()))");
  Run("(grower (define (size-update _w _h) (let ((_v follower) (_s (get-size))) (if _v (_v (set-size _s))))))");
  Run("(define g (make-pw grower 'g desktop '(:position (260 . 40) :size (100 . 300) :title \"g\" "
      ":type :growable-document)))");
  Run("(define t2 (text-view 't2 g 0 0 300 100 :erase? t))");
  Run("(set! follower t2)");
  SetText("t2", FortyLines());
  ScrollToTheEnd("t2");
  Focus("t2");
  const int32_t before = ScrollV("t2");
  ASSERT_EQ(before, LastLineAtBottom("t2"));
  HWND top = Hwnd("g");
  RECT window, client;
  GetWindowRect(top, &window);
  GetClientRect(top, &client);
  POINT origin = {0, 0};
  ClientToScreen(top, &origin);
  // The middle of the frame below the client area, pressed, then dragged 60 pixels down in one move
  // once the window's sizing loop holds the mouse (a release queued before would go to the frame),
  // and released there once the pointer is there (the display reports each move of the pointer
  // again, late: a move between would come back after the last).
  const int y = client.bottom + (window.bottom - origin.y - client.bottom) / 2;
  const DWORD sizingThread = GetCurrentThreadId();
  std::atomic<bool> released{false};
  std::thread person([&] {
    SendPointerTo(top, 150, y);
    SendMouseButton(MOUSEEVENTF_LEFTDOWN);
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    for (int i = 0; i < 1000 && !(GetGUIThreadInfo(sizingThread, &info) && (info.flags & GUI_INMOVESIZE)); i++)
      Sleep(10);
    SendPointerTo(top, 150, y + 60);
    POINT target = {150, y + 60}, at = {};
    ClientToScreen(top, &target);
    for (int i = 0; i < 1000 && GetCursorPos(&at) && (at.x != target.x || at.y != target.y); i++) Sleep(10);
    SendMouseButton(MOUSEEVENTF_LEFTUP);
    released = true;
  });
  while (!released) Pump(), Sleep(10);
  person.join();
  Settle();
  ASSERT_EQ(ViewHeight("t2"), 160);
  EXPECT_EQ(ScrollV("t2"), LastLineAtBottom("t2"));
  EXPECT_LT(ScrollV("t2"), before);
  ExpectCaretShown("t2", "grown");
  ExpectFreshlyPainted("t2", "grown");
}

class LinkedUndoTest : public TextUndoViewTest {
 protected:
  void SetUp() override {
    TextUndoViewTest::SetUp();
    Run("(define s1 (styled-field 's1 w 0 0 300 160 :erase? t))");
    Focus("s1");
    Log();
  }
  ObjText* Styled() { return static_cast<ObjText*>(Window("s1")); }
  // The records as (start end width flags) ...
  std::string Records() {
    EXPECT_EQ(RunFaults(Styled()), "");
    std::string out;
    for (uint32_t i = 0; i < Styled()->LinkedCount(); i++) {
      const LinkedObjectRecord r = Styled()->LinkedRecord(i);
      out += "(" + std::to_string(r.start) + " " + std::to_string(r.end) + " " + std::to_string(r.width) + " " +
             std::to_string(r.flags) + ")";
    }
    return out;
  }
};

TEST_F(LinkedUndoTest, UndoAndRedoBringBackABlankSpace) {
  Run("(s1 (set-text \"ab\" 2)) (s1 (set-selection 1 1)) (s1 (insert-variable-space 60))");
  const std::string spaced = Records();
  ASSERT_EQ(spaced, "(1 2 60 1)");
  const int32_t b = Styled()->ColumnX(0, 2);
  // Inserted, undone and redone.
  Control('Z');
  EXPECT_EQ(Content("s1"), "ab");
  EXPECT_EQ(Records(), "");
  Control('Y');
  EXPECT_EQ(Content("s1"), "a\tb");
  EXPECT_EQ(Records(), spaced) << "redo of the insertion";
  EXPECT_EQ(Styled()->ColumnX(0, 2), b);
  const std::vector<uint32_t> before = ExpectFreshlyPainted("s1", "redo of the insertion");
  // Deleted with the key, undone and redone.
  Run("(s1 (set-selection 1 1))");
  Press(VK_DELETE);
  EXPECT_EQ(Content("s1"), "ab");
  EXPECT_LT(Styled()->ColumnX(0, 1), b);
  Control('Z');
  EXPECT_EQ(Content("s1"), "a\tb");
  EXPECT_EQ(Records(), spaced) << "undo of the deletion";
  EXPECT_EQ(Styled()->ColumnX(0, 2), b);
  ExpectFreshlyPainted("s1", "undo of the deletion");
  Control('Y');
  EXPECT_EQ(Content("s1"), "ab");
  EXPECT_EQ(Records(), "");
  Control('Z');
  EXPECT_EQ(Records(), spaced) << "undo of the redone deletion";
  EXPECT_EQ(ExpectFreshlyPainted("s1", "undo of the redone deletion"), before);
}

// The object is held by the text alone, then by the undo record alone.
TEST_F(LinkedUndoTest, UndoOfACutBringsBackALinkedObject) {
  const std::string linked = "(4 7 20 1)";
  const struct {
    int from, to;
    const char* content;
    const char* records;
  } cuts[] = {
      {4, 7, "see  box here", ""},
      {3, 12, "seehere", ""},
      {5, 9, "see tox here", "(4 5 20 1)"},  // the object's range shortened
  };
  for (const auto& c : cuts) {
    const std::string step = std::to_string(c.from) + ".." + std::to_string(c.to) + ": ";
    Run("(s1 (set-text \"see the box here\" 16)) (s1 (add-linked-object (make-box 'b1) 4 7))");
    ASSERT_EQ(Records(), linked);
    Run("(set! undos nil) (set! redos nil)");
    Log();
    Run("(s1 (set-selection " + std::to_string(c.from) + " " + std::to_string(c.to) + "))");
    Control('X');
    EXPECT_EQ(Content("s1"), c.content) << step;
    EXPECT_EQ(Records(), c.records) << step;
    EXPECT_EQ(Run("(length (s1 (get-all-linked-objects)))"), *c.records ? "1" : "0") << step;
    EXPECT_EQ(Log().find("(close b1)") != std::string::npos, !*c.records) << step;
    Run("(compact-memory 100000)");
    Control('Z');
    EXPECT_EQ(Content("s1"), "see the box here") << step;
    EXPECT_EQ(Records(), linked) << step;
    EXPECT_EQ(Run("(s1 (get-linked-object-position (car (s1 (get-all-linked-objects)))))"), "(4 . 7)") << step;
    EXPECT_NE(Log().find("(position b1)"), std::string::npos) << step << "placed by the layout, as a paste places it";
    ExpectFreshlyPainted("s1", step + "undo");
  }
}

}  // namespace
