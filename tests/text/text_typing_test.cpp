// Text views as a person types into them, with real keys and clicks (SendInput): the clicked field
// of an inactive window keeps the focus through the activation the click caused, every change of
// the text sends set-dirty, styled undo and redo bring back runs and pictures, typed text joins its
// paragraph and takes the style of a styled paste before it, the caret follows set-text, Shift+Down
// scrolls, and clones neither scroll their target nor lose their highlight, and stay within a text
// cut down in their target.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/pointer_arguments.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/resource_support.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/style_resource_support.h"
#include "tests/support/styled_text_support.h"
#include "tests/support/text_view_support.h"
#include "tests/support/window_support.h"
#include "text/picture_file.h"
#include "text/styled_text.h"
#include "text/text_clone.h"

namespace {

// Views that take the focus when pressed, as an application's fields do: ftxt (plain), fcln (a
// clone passing its keys to its target) and cfld (a styled field of the styled library that takes
// clicks); `dirty` counts set-dirty, `undos` keeps the records; the editing keys, Ctrl+C and Ctrl+V
// among them, reach the focused view through system-key-down.
const char kTypingLibrary[] = R"(
(define dirty 0)
(define ftxt (new-class 'ftxt txt))
(ftxt (define (set-dirty) (set! dirty (+ dirty 1))))
(ftxt (define (mouse-down-system _x _y) (note 'press name) (set-focus (self)) (mouse-down-c _x _y)))
(ftxt (define (activate-focus) (note 'focus name) (text-activate-focus)))
(define (field _name _parent _v _h _width _height . _more)
  (make-pw ftxt _name _parent (append (list :position (cons _v _h) :size (cons _height _width) :window-style mono
                                             :erase? t :save-undo? t)
                                       _more)))
(define fcln (new-class 'fcln Clone-Text-Window))
(fcln (defslot name :default nil))
(fcln (defslot parent :default nil))
(fcln (defslot constructor-list :default nil))
(fcln (defslot handles-keys? :default t))
(fcln (defslot handles-mouse? :default t))
(fcln (defslot cloning-window :default nil))
(fcln (define (mouse-down-system _x _y) (note 'press name) (set-focus (self)) (mouse-down-c _x _y)))
(fcln (define (mouse-drag-system _x _y) (mouse-drag-c _x _y)))
(fcln (define (mouse-up-system _x _y) (mouse-up-c _x _y)))
(fcln (define (mouse-move-system _x _y) nil))
(fcln (define (ready-mouse-drag? _x _y) t))
(fcln (define (get-draggable? _x _y) nil))
(fcln (define (activate-cursor _x _y) nil))
(fcln (define (enter-mouse) nil))
(fcln (define (exit-mouse) nil))
(fcln (define (activate-focus) (note 'focus name)))
(fcln (define (deactivate-focus) ()))
(fcln (define (key-down _c) (let ((_t (get-cloning-window))) (_t (text-key-down _c)))))
(define (clone-field _name _parent _v _h _width _height _target)
  (make-pw fcln _name _parent (list :position (cons _v _h) :size (cons _height _width) :erase? t
                                    :cloning-window _target)))
(define cfld (new-class 'cfld fstx))
(cfld (defslot handles-mouse? :default t))
(cfld (define (mouse-down-system _x _y) (set-focus (self)) (mouse-down-c _x _y)))
(cfld (define (mouse-drag-system _x _y) (mouse-drag-c _x _y)))
(cfld (define (mouse-up-system _x _y) (mouse-up-c _x _y)))
(cfld (define (mouse-move-system _x _y) nil))
(cfld (define (ready-mouse-drag? _x _y) t))
(cfld (define (get-draggable? _x _y) nil))
(cfld (define (activate-cursor _x _y) nil))
(cfld (define (enter-mouse) nil))
(cfld (define (exit-mouse) nil))
(define (clicked-styled-field _name _parent _v _h _width _height)
  (make-pw cfld _name _parent (list :position (cons _v _h) :size (cons _height _width) :window-style mono
                                    :save-undo? t)))
(define (system-key-down _code)
  (let ((_v (get-focus)) (_shift (shift-key?)))
    (cond ((and (control-key?) (= _code 67)) (_v (copy)) t)
          ((and (control-key?) (= _code 86)) (_v (paste)) t)
          ((= _code 8) (_v (text-backspace)) t)
          ((= _code 127) (_v (text-forward-delete)) t)
          ((= _code 13) (_v (text-key-down 13)) t)
          ((= _code 30) (_v (move-line-up _shift)) t)
          ((= _code 31) (_v (move-line-down _shift)) t)
          (t nil))))
)";

class TextTypingTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    Run(kTextViewLibrary);
    Run(kStyledLibrary);
    Run(kTypingLibrary);
    Run("(open-desktop)");
  }
  void TearDown() override {
    Key(VK_SHIFT, KEYEVENTF_KEYUP);
    SendMouseButton(MOUSEEVENTF_LEFTUP);
    Settle();
    DeletePictureFile();
    PaintTest::TearDown();
  }
  ObjPlainText* Text(const char* name) { return static_cast<ObjPlainText*>(Window(name)); }
  void Click(const char* view, int x, int y) {
    SendPointerTo(Hwnd(view), x, y);
    Settle();
    SendMouseButton(MOUSEEVENTF_LEFTDOWN);
    SendMouseButton(MOUSEEVENTF_LEFTUP);
    Settle();
  }
  std::string Content(const char* name) { return Run(std::string("(") + name + " (get-content))"); }
  // Window one holds the plain field ta and, at the right, `right`; window two comes in front.
  void TwoWindows(const std::string& right) {
    Run("(define one (top 'one 40 40 300 150))");
    Run("(define ta (field 'ta one 0 0 140 130))");
    Run("(ta (set-text \"aaa\" 3))");
    Run(right);
    Run("(define two (top 'two 220 40 300 150))");
    Settle();
    ASSERT_NE(Run("(eq? (get-focus) ta)"), "t");
    Log();
  }
};

TEST_F(TextTypingTest, TheClickedFieldOfAnInactiveWindowKeepsTheFocus) {
  TwoWindows("(define tb (field 'tb one 0 150 140 130)) (tb (set-text \"bbb\" 3))");
  Click("tb", Text("tb")->ColumnX(0, 3) + 5, 5);
  Type("B");
  EXPECT_EQ(Content("tb"), "bbbB");
  EXPECT_EQ(Content("ta"), "aaa");
  EXPECT_EQ(Run("(eq? (get-focus) tb)"), "t");
  EXPECT_TRUE(Text("tb")->caret.Focused());
  EXPECT_FALSE(Text("ta")->caret.Focused());
  POINT caret;
  GetCaretPos(&caret);
  EXPECT_EQ(caret.x, Text("tb")->ColumnX(0, 4));
  std::string log = Log();
  EXPECT_NE(log.find("(press tb) (focus tb) (activate one)"), std::string::npos) << log;
  EXPECT_EQ(log.find("(focus ta)"), std::string::npos) << log;
  // Activating the window otherwise still gives the keys to the view that handles them.
  Run("(two (bring-to-front))");
  Settle();
  Run("(one (bring-to-front))");
  Settle();
  EXPECT_EQ(Run("(eq? (get-focus) ta)"), "t");
}

TEST_F(TextTypingTest, TheClickedCloneOfAnInactiveWindowKeepsTheFocus) {
  Run("(define three (top 'three 40 400 200 150))");
  Run("(define tb (field 'tb three 0 0 140 130)) (tb (set-text \"bbb\" 3))");
  TwoWindows("(define cb (clone-field 'cb one 0 150 140 130 tb))");
  Click("cb", Text("tb")->ColumnX(0, 3) + 5, 5);
  Type("B");
  EXPECT_EQ(Content("tb"), "bbbB");
  EXPECT_EQ(Content("ta"), "aaa");
  EXPECT_EQ(Run("(eq? (get-focus) cb)"), "t");
}

TEST_F(TextTypingTest, EveryChangeOfTheTextSendsSetDirty) {
  Run("(define w (top 'w 40 40 300 200))");
  Run("(define t1 (field 't1 w 0 0 200 130))");
  Run("(set-focus t1)");
  Settle();
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* content;
  } steps[] = {
      {"typing", [&] { Type("abc"); }, "abc"},
      {"Return", [&] { Press(VK_RETURN); }, "abc\r"},
      {"Backspace", [&] { Press(VK_BACK); }, "abc"},
      {"Delete", [&] { Run("(t1 (set-selection 0 0))"); Press(VK_DELETE); }, "bc"},
      {"Cut", [&] { Run("(t1 (set-selection 0 1)) (t1 (cut))"); }, "c"},
      {"Paste", [&] { Run("(t1 (paste))"); }, "bc"},
      {"Undo", [&] { Run("(t1 (execute-undo (car undos)))"); }, "c"},
  };
  for (const Step& step : steps) {
    Run("(set! dirty 0)");
    step.act();
    EXPECT_EQ(Content("t1"), step.content) << step.what;
    EXPECT_EQ(Run("dirty"), step.what == std::string("typing") ? "3" : "1") << step.what;
  }
}

TEST_F(TextTypingTest, ATypedLetterAtTheStartOfACentredParagraphKeepsItCentred) {
  Run("(define w (top 'w 40 40 320 200))");
  Run("(define s1 (styled-field 's1 w 0 0 300 180))");
  Run("(define right (make-instance Text-Style)) (right (link-object)) (right (set-text-style-justification -1))");
  Run("(define centred (make-instance Text-Style)) (centred (link-object)) (centred (set-text-style-justification 1))");
  Run("(s1 (set-text (string-append \"one\" (char 13) \"two\" (char 13) \"three\") 13))");
  Run("(s1 (set-text-style right 0 3)) (s1 (set-text-style centred 4 7))");
  Run("(set-focus s1) (s1 (set-selection 4 4))");
  Settle();
  ObjText* t = static_cast<ObjText*>(Window("s1"));
  const int32_t before = t->ColumnX(1, 0);
  ASSERT_GT(before, 100);
  ASSERT_LT(before, 200);
  Type("W");
  ASSERT_EQ(Content("s1"), "one\rWtwo\rthree");
  EXPECT_EQ(t->RunStyle(t->RunOfOffset(4))->justification, 1);
  EXPECT_EQ(t->RunStyle(t->RunOfOffset(3))->justification, -1);
  EXPECT_EQ(RunFaults(t), "");
  // Centred again: the line grew by one letter, so it starts half a letter further left.
  const int32_t w = t->ColumnX(1, 1) - t->ColumnX(1, 0);
  EXPECT_NEAR(t->ColumnX(1, 0), before - w / 2, 1);
  // The next letter and a Return there go on in the centred paragraph.
  Type("X");
  Press(VK_RETURN);
  EXPECT_EQ(Content("s1"), "one\rWX\rtwo\rthree");
  for (uint32_t offset : {4u, 5u, 6u, 7u}) EXPECT_EQ(t->RunStyle(t->RunOfOffset(offset))->justification, 1) << offset;
  EXPECT_EQ(RunFaults(t), "");
}

// "small" in sans 12 copied with Ctrl+C, a click inside "Large" in serif 24, Ctrl+V and a typed key:
// the letter takes the style of the pasted text before it, as it would after typing. The same at
// the start of a run and at the end of the text; a paste in the caret's own style changes nothing.
TEST_F(TextTypingTest, TextTypedAfterAStyledPasteTakesThePastedStyle) {
  Run("(define w (top 'w 40 40 420 200))");
  Run("(define s1 (clicked-styled-field 's1 w 0 0 400 180))");
  Run("(define accept-style? t)");
  Run("(define serif (make-instance Text-Style)) (serif (link-object))"
      " (serif (set-text-style-font \"Liberation Serif\")) (serif (set-text-style-size 24))");
  Run("(define sans (make-instance Text-Style)) (sans (link-object))"
      " (sans (set-text-style-font \"Liberation Sans\")) (sans (set-text-style-size 12))");
  ObjText* t = static_cast<ObjText*>(Window("s1"));
  const auto runs = [&] {
    EXPECT_EQ(RunFaults(t), "");
    return FontRuns(t);
  };
  const struct {
    uint32_t copyFrom, copyTo, click;
    const char* content;
    const char* runs;
  } cases[] = {
      {6, 11, 3, "LarsmallYge small",
       "(0 3 Liberation Serif 24)(3 9 Liberation Sans 12)(9 11 Liberation Serif 24)(11 12 Liberation Mono 12)"
       "(12 17 Liberation Sans 12)"},
      {6, 11, 6, "Large smallYsmall",
       "(0 5 Liberation Serif 24)(5 6 Liberation Mono 12)(6 17 Liberation Sans 12)"},
      {0, 5, 11, "Large smallLargeY",
       "(0 5 Liberation Serif 24)(5 6 Liberation Mono 12)(6 11 Liberation Sans 12)(11 17 Liberation Serif 24)"},
      {6, 9, 8, "Large smsmaYall", "(0 5 Liberation Serif 24)(5 6 Liberation Mono 12)(6 15 Liberation Sans 12)"},
  };
  for (const auto& c : cases) {
    const std::string step = "copy " + std::to_string(c.copyFrom) + ".." + std::to_string(c.copyTo) + ", paste at " +
                             std::to_string(c.click);
    Run("(s1 (set-text \"Large small\" 11)) (s1 (set-text-style serif 0 5)) (s1 (set-text-style sans 6 11))");
    Run("(set-focus s1) (s1 (set-selection " + std::to_string(c.copyFrom) + " " + std::to_string(c.copyTo) + "))");
    Settle();
    Control('C');
    // The click lands just right of the character boundary, or past the end of the text.
    const int x = c.click < 11 ? t->ColumnX(0, c.click) + 1 : t->ColumnX(0, 11) + 10;
    Click("s1", x, 10);
    ASSERT_EQ(Run("(s1 (get-selection))"), "(" + std::to_string(c.click) + " . " + std::to_string(c.click) + ")") << step;
    Control('V');
    Type("Y");
    EXPECT_EQ(Content("s1"), c.content) << step;
    EXPECT_EQ(runs(), c.runs) << step;
  }
}

// The runs and records of a styled text as text, with its style resource's bytes.
class StyledUndoTest : public TextTypingTest {
 protected:
  void SetUp() override {
    TextTypingTest::SetUp();
    Run("(define w (top 'w 40 40 420 240))");
    Run("(define s1 (styled-field 's1 w 0 0 400 220))");
    Run("(define bold (make-instance Text-Style)) (bold (link-object)) (bold (set-text-style-style 1))");
    Run("(bold (set-text-style-font \"Liberation Serif\")) (bold (set-text-style-size 14))");
    Run("(define reds (make-instance Text-Style)) (reds (link-object)) (reds (set-text-style-color red))");
    Run("(define centred (make-instance Text-Style)) (centred (link-object)) (centred (set-text-style-justification 1))");
    Run("(define tabbed (make-instance Text-Style)) (tabbed (link-object)) "
        "(tabbed (set-text-style-tabulation '((80 . 0) (160 . 1))))");
    TopLevelScope top;
    SetSymbolValue(InternSymbol("pic"), NewHandleValue(HandleWith(FramedPicture(20, 30))));
    Run("(s1 (set-text (string-append \"plain bold red\" (char 13) \"centred line\" (char 13) \"a\" (char 9) \"b end\") 35))");
    Run("(s1 (set-text-style bold 6 10)) (s1 (set-text-style reds 11 14)) (s1 (set-text-style centred 15 20))");
    Run("(s1 (set-text-style tabbed 28 30)) (s1 (set-selection 30 30)) (s1 (insert-picture pic))");
    Run("(s1 (stop-current-undo)) (reset-undos)");
  }
  std::string Contents() {
    ObjText* t = static_cast<ObjText*>(Window("s1"));
    EXPECT_EQ(RunFaults(t), "");
    TopLevelScope top;
    std::string out = Content("s1") + " " + HandleBytesOrNothing(EvalText("(s1 (get-style-res))")).value_or("-") + " ";
    for (uint32_t i = 0; i < t->RunCount(); i++) {
      const StyleTableEntry* s = t->RunStyle(i);
      out += "(" + std::to_string(t->RunStart(i)) + " " + s->fontName + " " + std::to_string(s->size) + " " +
             std::to_string(s->style) + " " + std::to_string(s->color.red) + " " + std::to_string(s->justification) +
             " " + std::to_string(s->tabPositions[0]) + ")";
    }
    for (uint32_t i = 0; i < t->LinkedCount(); i++) {
      const LinkedObjectRecord r = t->LinkedRecord(i);
      out += "[" + std::to_string(r.start) + " " + std::to_string(r.width) + "x" + std::to_string(r.height) + " " +
             std::to_string(GetHandleSize(StoredPictureData(r.pictureId))) + "]";
    }
    return out;
  }
  ScratchFolder scratch;
};

TEST_F(StyledUndoTest, CutThenUndoBringsBackStylesAndPictures) {
  const std::string before = Contents();
  ASSERT_NE(before.find("Liberation Serif"), std::string::npos);
  ASSERT_NE(before.find("["), std::string::npos);
  Run("(s1 (set-selection 6 32)) (s1 (cut))");
  EXPECT_EQ(Content("s1"), "plain  end");
  Run("(s1 (set-selection 2 2))");  // a click elsewhere
  Run("(s1 (execute-undo (car undos)))");
  EXPECT_EQ(Contents(), before);
  // Backspaces over the picture and a bold word make one record that undoes alike.
  Run("(reset-undos) (set-focus s1) (s1 (set-selection 32 32))");
  Settle();
  for (int i = 0; i < 24; i++) Press(VK_BACK);
  Run("(s1 (stop-current-undo))");
  ASSERT_EQ(Run("(length undos)"), "1");
  Run("(s1 (execute-undo (car undos)))");
  EXPECT_EQ(Contents(), before);
}

TEST_F(StyledUndoTest, PasteUndoRedoKeepsTheStylesAndPictures) {
  Run("(define accept-style? t) (define copy-color? t)");
  Run("(s1 (set-selection 0 33)) (s1 (copy)) (s1 (set-selection 33 33))");
  Run("(s1 (paste))");
  const std::string pasted = Contents();
  ASSERT_EQ(Run("(length undos)"), "1");
  Run("(define pasting (car undos))");
  Run("(s1 (execute-undo pasting))");
  const std::string undone = Contents();
  Run("(s1 (redo-undo pasting))");
  EXPECT_EQ(Contents(), pasted);
  Run("(s1 (execute-undo pasting))");
  EXPECT_EQ(Contents(), undone);
  Run("(s1 (redo-undo pasting))");
  EXPECT_EQ(Contents(), pasted);
}

TEST_F(TextTypingTest, SetTextPlacesTheCaret) {
  Run("(define w (top 'w 40 40 300 200))");
  Run("(define t1 (field 't1 w 0 0 200 130))");
  Run("(set-focus t1)");
  Settle();
  Type("Hello world");
  POINT caret;
  GetCaretPos(&caret);
  ASSERT_EQ(caret.x, Text("t1")->ColumnX(0, 11));
  // Switched to another note with no paint in between, as a selection handler does.
  Run("(t1 (set-text \"other note\" 10))");
  GetCaretPos(&caret);
  EXPECT_EQ(caret.x, 0);
  EXPECT_EQ(caret.y, 0);
  // The same from a selection.
  Run("(t1 (set-selection 2 6)) (t1 (set-text \"third\" 5))");
  GetCaretPos(&caret);
  EXPECT_TRUE(Text("t1")->caret.Made());
  EXPECT_EQ(caret.x, 0);
  Type("X");
  EXPECT_EQ(Content("t1"), "Xthird");
  GetCaretPos(&caret);
  EXPECT_EQ(caret.x, Text("t1")->ColumnX(0, 1));
}

TEST_F(TextTypingTest, ShiftDownPastTheBottomScrolls) {
  Run("(define w (top 'w 40 40 300 200))");
  Run("(define t1 (field 't1 w 0 0 200 130))");
  std::string lines;
  for (int i = 0; i < 40; i++) lines += "line" + std::to_string(i) + "\r";
  Text("t1")->SetText(reinterpret_cast<const uint8_t*>(lines.data()), static_cast<uint32_t>(lines.size()));
  Run("(set-focus t1)");
  Run("(t1 (set-selection (t1 (get-line-offset 8)) (t1 (get-line-offset 8))))");
  Settle();
  ASSERT_EQ(Run("(t1 (get-scroll-v))"), "0");
  Key(VK_SHIFT, 0);
  for (int i = 0; i < 4; i++) Press(VK_DOWN);
  Key(VK_SHIFT, KEYEVENTF_KEYUP);
  Settle();
  EXPECT_EQ(Run("(t1 (get-selection))"), "(" + Run("(t1 (get-line-offset 8))") + " . " + Run("(t1 (get-line-offset 12))") + ")");
  // Line 12 ends 13 lines down; the view shows 10.
  EXPECT_EQ(Run("(t1 (get-scroll-v))"), "39");
  // Shift+Up brings the moving end back into view at the top.
  Key(VK_SHIFT, 0);
  for (int i = 0; i < 12; i++) Press(VK_UP);
  Key(VK_SHIFT, KEYEVENTF_KEYUP);
  Settle();
  EXPECT_EQ(Run("(t1 (get-selection))"), "(0 . " + Run("(t1 (get-line-offset 8))") + ")");
  EXPECT_EQ(Run("(t1 (get-scroll-v))"), "0");
}

// A set-dirty handler that fails (an application's bug, with no error handler): each typed key
// shows the error alert, and the repaint of the edit comes while it is up, when no handler runs.
// Once it is answered the view shows the typed text and the caret as a fresh repaint does.
TEST_F(TextTypingTest, AnEditsRepaintAskedForWhileItsErrorAlertIsUpIsNotLost) {
  Run("(set! Error-Handler nil)");
  Run("(define failing (new-class 'failing ftxt)) (failing (define (set-dirty) (car 1)))");
  Run("(define w (top 'w 40 40 300 150))");
  Run("(define t1 (make-pw failing 't1 w (list :position '(0 . 0) :size '(130 . 200) :window-style mono "
      ":erase? t)))");
  Run("(t1 (set-text \"first line\" 10))");
  Click("t1", Text("t1")->ColumnX(0, 6), 5);
  ASSERT_EQ(Run("(t1 (get-selection))"), "(6 . 6)");
  DialogDriver driver({IDOK, IDOK});
  // One key at a time, as a person who answers each alert types: a key pressed while the alert is
  // up is the alert's.
  Type("X");
  Type("Y");
  driver.Wait();
  ASSERT_EQ(driver.Seen().size(), 2u);
  EXPECT_EQ(Content("t1"), "first XYline");
  Repaint();
  // The caret blinks: the pixels are read with it hidden.
  const RECT all{0, 0, 200, 130};
  HideCaret(Hwnd("t1"));
  const std::vector<uint32_t> shown = ClientPixels(Hwnd("t1"), all);
  ShowCaret(Hwnd("t1"));
  POINT caret;
  GetCaretPos(&caret);
  EXPECT_EQ(caret.x, Text("t1")->ColumnX(0, 8));
  // The caret blinks there: within a few blinks its column differs from one read with it hidden.
  const RECT column{caret.x, caret.y, caret.x + 1, caret.y + Text("t1")->caret.Height()};
  HideCaret(Hwnd("t1"));
  const std::vector<uint32_t> hidden = ClientPixels(Hwnd("t1"), column);
  ShowCaret(Hwnd("t1"));
  bool blinked = false;
  for (int i = 0; i < 40 && !blinked; i++) {
    Settle();
    blinked = ClientPixels(Hwnd("t1"), column) != hidden;
  }
  EXPECT_TRUE(blinked);
  Run("(t1 (inval-view))");
  Repaint();
  HideCaret(Hwnd("t1"));
  EXPECT_EQ(ClientPixels(Hwnd("t1"), all), shown);
  ShowCaret(Hwnd("t1"));
}

class CloneTypingTest : public TextTypingTest {
 protected:
  void SetUp() override {
    TextTypingTest::SetUp();
    Run("(define w (top 'w 40 40 420 140))");
    Run("(define t1 (field 't1 w 0 0 130 130))");
    std::string lines;
    for (int i = 0; i < 20; i++) lines += "line" + std::to_string(i) + "\r";
    Text("t1")->SetText(reinterpret_cast<const uint8_t*>(lines.data()), static_cast<uint32_t>(lines.size()));
    // The clone lies in a window of its own, as a second view of a document does.
    Run("(define w2 (top 'w2 40 480 150 140))");
    Run("(define c1 (clone-field 'c1 w2 0 0 130 130 t1))");
    Repaint();
  }
};

TEST_F(CloneTypingTest, AClickInACloneLeavesTheTargetsScroll) {
  Run("(c1 (pixel-scroll 0 65 t))");
  Settle();
  // y 70 in the clone is y 135 of the text, line 10, below what the target shows.
  Click("c1", Text("t1")->ColumnX(10, 2), 70);
  EXPECT_EQ(Run("(t1 (get-selection))"), "(" + std::to_string(Text("t1")->lines[10].start + 2) + " . " +
                                              std::to_string(Text("t1")->lines[10].start + 2) + ")");
  EXPECT_EQ(Run("(list (t1 (get-scroll-v)) (c1 (get-scroll-v)))"), "(0 65)");
}

// Two second panes on a text of 300 lines, and the text cut down in the first pane with Backspace,
// three times: a pane scrolled past the new end comes back to show the last line at its bottom, or
// its top once the whole text fits; one at that place or above it stays. Each pane then shows the
// text as a fresh repaint does.
TEST_F(CloneTypingTest, ClonesStayWithinATextShrunkInTheTarget) {
  Run("(define w3 (top 'w3 40 640 150 140))");
  Run("(define c2 (clone-field 'c2 w3 0 0 130 130 t1))");
  std::string lines;
  for (int i = 0; i < 300; i++) lines += "line" + std::to_string(i) + "\r";
  Text("t1")->SetText(reinterpret_cast<const uint8_t*>(lines.data()), static_cast<uint32_t>(lines.size()));
  ObjPlainText* text = Text("t1");
  // Where a pane of 130 pixels shows the last line at its bottom.
  const auto lastAtBottom = [&] {
    return std::max<int64_t>(text->SumLineHeights(0, static_cast<int64_t>(text->lines.Count()) - 1) - 130, 0);
  };
  const auto scrollOf = [&](const char* view) { return std::stoll(Run(std::string("(") + view + " (get-scroll-v))")); };
  const auto showsAFreshRepaint = [&](const char* view, const std::string& step) {
    Repaint();
    const RECT all{0, 0, 130, 130};
    const std::vector<uint32_t> shown = ClientPixels(Hwnd(view), all);
    Run(std::string("(") + view + " (inval-view))");
    Repaint();
    EXPECT_EQ(ClientPixels(Hwnd(view), all), shown) << step << view;
    int ink = 0;
    for (uint32_t p : shown) ink += p != 0xFFFFFF;
    EXPECT_GT(ink, 20) << step << view << " shows some of the text";
  };
  Run("(c1 (pixel-scroll 0 " + std::to_string(lastAtBottom()) + " t))");
  ASSERT_GT(scrollOf("c1"), 3500);
  Run("(set-focus t1)");
  const struct {
    int keptLines;
    int64_t c2Before;  // -1: where the last line will be at the bottom
    bool c2Stays;
  } cases[] = {{40, 26, true}, {20, -1, true}, {5, 26, false}};
  for (const auto& c : cases) {
    const std::string step = std::to_string(c.keptLines) + " lines kept: ";
    Run("(t1 (set-selection (t1 (get-line-offset " + std::to_string(c.keptLines) + ")) (t1 (get-length))))");
    std::string kept;
    for (int i = 0; i < c.keptLines; i++) kept += "line" + std::to_string(i) + "\r";
    // The place the last line will take at the bottom once the text is cut there.
    const int64_t limit = std::max<int64_t>(text->SumLineHeights(0, c.keptLines) - 130, 0);
    const int64_t c2Before = c.c2Before < 0 ? limit : c.c2Before;
    Run("(c2 (pixel-scroll 0 " + std::to_string(c2Before - scrollOf("c2")) + " t))");
    ASSERT_EQ(scrollOf("c2"), c2Before) << step;
    Settle();
    Press(VK_BACK);
    ASSERT_EQ(Content("t1"), kept) << step;
    EXPECT_EQ(lastAtBottom(), limit) << step;
    EXPECT_EQ(scrollOf("c1"), limit) << step;
    EXPECT_EQ(scrollOf("c2"), c.c2Stays ? c2Before : limit) << step;
    EXPECT_EQ(scrollOf("t1"), limit) << step << "the caret's line, the last, at the bottom";
    showsAFreshRepaint("c1", step);
    showsAFreshRepaint("c2", step);
  }
}

TEST_F(CloneTypingTest, TheClonesHighlightHasNoHoleAfterSmallInvalidations) {
  Run("(set-focus t1) (t1 (set-selection 7 60))");
  Repaint();
  const RECT all{0, 0, 130, 130};
  ASSERT_EQ(ClientPixels(Hwnd("c1"), all), ClientPixels(Hwnd("t1"), all));
  for (const char* view : {"t1", "c1"}) {
    Run(std::string("(") + view + " (inval-rect 10 15 20 20))");
    Run(std::string("(") + view + " (inval-rect 60 40 70 45))");
  }
  Repaint();
  EXPECT_EQ(ClientPixels(Hwnd("c1"), all), ClientPixels(Hwnd("t1"), all));
  // A drag over several lines.
  SendPointerTo(Hwnd("c1"), 3, 5);
  Settle();
  SendMouseButton(MOUSEEVENTF_LEFTDOWN);
  Settle();
  for (int y = 10; y <= 70; y += 13) {
    SendPointerTo(Hwnd("c1"), 40, y);
    Settle();
  }
  SendMouseButton(MOUSEEVENTF_LEFTUP);
  Settle();
  Repaint();
  EXPECT_EQ(ClientPixels(Hwnd("c1"), all), ClientPixels(Hwnd("t1"), all));
}

}  // namespace
