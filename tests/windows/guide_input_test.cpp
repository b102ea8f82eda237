// The authors' guide's own example code, taken from docs/authoring.md as it stands and used as a
// person uses it, with real keys and clicks (SendInput): its text view class typed into, clicked,
// dragged and scrolled, its table pressed, dragged and scrolled, a table of its class given a range
// by Shift and Ctrl and not by a drag, its question window's buttons pressed, its file dialogs
// answered. Every error the guide's code raises reaches the window library's Error-Handler and
// fails the test: a class that lacks an event the runtime sends gets error 5 at the key or click
// that sends it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "kernel/kstring.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/window_support.h"

namespace {

constexpr char kFence[] = "```";
constexpr int kFileNameCombo = 0x47c;  // the file name the user types into the save dialog

// The text of every ```lisp block of the guide, in order.
std::vector<std::string> GuideBlocks() {
  std::string guide = ReadWholeFile(KAVREL_AUTHORS_GUIDE);
  std::vector<std::string> blocks;
  const std::string open = std::string(kFence) + "lisp\n", close = std::string("\n") + kFence;
  for (size_t at = guide.find(open); at != std::string::npos; at = guide.find(open, at)) {
    size_t start = at + open.size(), end = guide.find(close, start);
    if (end == std::string::npos) break;
    blocks.push_back(guide.substr(start, end - start + 1));
    at = end;
  }
  return blocks;
}

// The guide's block that holds the text: the place a definition is taken from.
std::string GuideBlock(const std::string& holding) {
  for (const std::string& block : GuideBlocks())
    if (block.find(holding) != std::string::npos) return block;
  ADD_FAILURE() << "docs/authoring.md has no lisp block holding " << holding;
  return "";
}

// A window of the guide's view class holding one of its note editors above one of its tables.
const char kNotesWindow[] = R"(
(define desktop (make-view view 'desktop nil '(:position (0 . 0) :size (0 . 0) :title "desktop")))
(define notes (make-view view 'notes desktop
                         '(:position (60 . 40) :size (240 . 300) :title "Notes" :type :document)))
(define editor (make-view note-editor 'editor notes '(:position (0 . 0) :size (100 . 300))))
(define table (make-view records 'table notes
                         '(:position (120 . 0) :size (120 . 300) :cell-size (20 . 300)
                           :content ("Ames" "Brook" "Cole" "Dunn" "Eames" "Fox" "Gray" "Hale" "Ince"
                                     "Jones" "Kerr" "Lamb" "Moss" "Nash" "Orr" "Park"))))
(editor (show))
(table (show))
(notes (show))
)";

class GuideInputTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Run(GuideBlock("(define view-events (new-mixin 'view-events))"));
    Run(GuideBlock("(records (define (mouse-down-system _h _v) (mouse-down-c _h _v)))"));
    Run(GuideBlock("(note-editor (defslot editable? :default t))"));
    Run(kNotesWindow);
    Settle();
  }
  void TearDown() override {
    Key(VK_SHIFT, KEYEVENTF_KEYUP);
    SendMouseButton(MOUSEEVENTF_LEFTUP);
    Settle();
    WindowTest::TearDown();
  }
  void MoveTo(const char* view, int x, int y) {
    ASSERT_TRUE(SendPointerTo(Hwnd(view), x, y));
    Settle();
  }
  void Click(HWND window, int x, int y) {
    ASSERT_TRUE(SendPointerTo(window, x, y));
    Settle();
    SendMouseButton(MOUSEEVENTF_LEFTDOWN);
    SendMouseButton(MOUSEEVENTF_LEFTUP);
    Settle();
  }
  void Click(const char* view, int x, int y) { Click(Hwnd(view), x, y); }
  // Presses the button of the question window up with that title; false when there is none.
  bool PressQuestionButton(const char* title) {
    Run("(define asked (car question))");
    HWND button = FindWindowExA(Hwnd("asked"), nullptr, nullptr, title);
    if (button) Click(button, 20, 10);
    return button != nullptr;
  }
  // Forty short lines in the editor, more than it shows.
  void FillEditor() {
    std::string lines;
    for (int i = 0; i < 40; i++) lines += "line\r";
    Run("(editor (set-text \"" + lines + "\" 200))");
    Settle();
  }
  // A press at one point, moves to the other in steps, and the release there.
  void Drag(const char* view, int x0, int y0, int x1, int y1) {
    MoveTo(view, x0, y0);
    SendMouseButton(MOUSEEVENTF_LEFTDOWN);
    Settle();
    for (int step = 1; step <= 4; step++) MoveTo(view, x0 + (x1 - x0) * step / 4, y0 + (y1 - y0) * step / 4);
    SendMouseButton(MOUSEEVENTF_LEFTUP);
    Settle();
  }
  // Turns the wheel by notches with the pointer over the view: positive towards the user.
  void Wheel(const char* view, int x, int y, int notches) {
    MoveTo(view, x, y);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_WHEEL;
    in.mi.mouseData = static_cast<DWORD>(-notches * WHEEL_DELTA);
    SendInput(1, &in, sizeof in);
    Settle();
  }
};

TEST_F(GuideInputTest, TheNoteEditorTakesTypingTheEditingKeysClicksAndDrags) {
  Click("editor", 20, 5);
  ASSERT_EQ(Run("(eq? (get-focus) editor)"), "t");
  Type("Hello");
  Press(VK_RETURN);
  Type("world");
  Press(VK_BACK);
  Key(VK_SHIFT, 0);
  Press(VK_LEFT);
  Press(VK_LEFT);
  Key(VK_SHIFT, KEYEVENTF_KEYUP);
  Press(VK_DELETE);
  Press(VK_TAB);
  EXPECT_EQ(Run("(editor (get-content))"), "Hello\rwo\t");
  EXPECT_EQ(Run("note-changed"), "t");
  // A drag over the first line selects it; a click elsewhere ends the change, whose record arrives.
  Drag("editor", 1, 5, 60, 5);
  EXPECT_EQ(Run("(editor (get-selection))"), "(0 . 5)");
  Click("editor", 200, 60);
  EXPECT_EQ(Run("(> (length undo-stack) 0)"), "t");
  EXPECT_EQ(Log(), "()");
}

// The wheel goes to the view under the pointer: the editor scrolls by pixels, the table three rows
// a notch, no further than its last row at the bottom; a selection out of sight is brought in.
TEST_F(GuideInputTest, TheEditorAndTheTableFollowTheWheelAndTheirSelection) {
  FillEditor();
  Click("editor", 20, 5);
  Wheel("editor", 20, 40, 2);
  EXPECT_NE(Run("(editor (get-scroll-v))"), "0");
  Wheel("table", 20, 40, 1);
  EXPECT_EQ(Run("(table (top-visible-row))"), "3");
  Wheel("table", 20, 40, 3);
  EXPECT_EQ(Run("(table (top-visible-row))"), "10");  // 16 rows, 6 in sight
  Wheel("table", 20, 40, -1);
  EXPECT_EQ(Run("(table (top-visible-row))"), "7");
  Drag("table", 20, 10, 20, 70);
  EXPECT_EQ(Run("(table (get-selection))"), "(10)");
  Run("(table (set-selection '(1)))");
  Run("(table (auto-scroll))");
  EXPECT_EQ(Run("(table (top-visible-row))"), "1");
  EXPECT_EQ(Log(), "()");
}

TEST_F(GuideInputTest, WithoutADragTheTextExtendsAtTheReleaseAndTheTableKeepsThePressedRow) {
  Run("(note-editor (define (ready-mouse-drag? _h _v) nil))");
  Run("(records (define (ready-mouse-drag? _h _v) nil))");
  FillEditor();
  // Released below the view: selected from the press to the release point, scrolled one line.
  Drag("editor", 1, 5, 20, 130);
  EXPECT_EQ(Run("(editor (get-start))"), "0");
  EXPECT_EQ(Run("(> (editor (get-end)) 30)"), "t");
  EXPECT_EQ(Run("(editor (get-scroll-v))"), Run("(editor (line-height))"));
  Drag("table", 20, 10, 20, 70);
  EXPECT_EQ(Run("(table (get-selection))"), "(0)");
  EXPECT_EQ(Log(), "()");
}

// A table of the guide's records class that keeps a range (:modifiers? t): a click selects one
// cell, Ctrl and a click adds one, Shift and a click selects the block from the last cell, a click
// in the selection keeps it, and a drag moves the one selected cell along instead of extending the
// selection.
TEST_F(GuideInputTest, TheTableSelectsARangeWithShiftAndNotByADrag) {
  Run(R"((define sheet-window (make-view view 'sheet-window desktop
                                '(:position (60 . 360) :size (100 . 240) :title "Sheet" :type :document)))
         (define sheet (make-view records 'sheet sheet-window
                         '(:position (0 . 0) :size (100 . 240) :cell-size (20 . 80) :table? t :modifiers? t
                           :content ((a b c) (d e f) (g h i) (j k l)))))
         (sheet (show))
         (sheet-window (show)))");
  Settle();
  // The cell (row . column) lies at 80 times its column and 20 times its row in the table.
  auto clickCell = [&](int row, int column, WORD modifier) {
    if (modifier) Key(modifier, 0);
    Click("sheet", 80 * column + 40, 20 * row + 10);
    if (modifier) Key(modifier, KEYEVENTF_KEYUP);
    Settle();
    return Run("(sheet (get-selection))");
  };
  EXPECT_EQ(clickCell(0, 0, 0), "((0 . 0))");
  EXPECT_EQ(clickCell(2, 1, VK_SHIFT), "((0 . 0) (0 . 1) (1 . 0) (1 . 1) (2 . 0) (2 . 1))");
  EXPECT_EQ(clickCell(3, 2, VK_CONTROL), "((0 . 0) (0 . 1) (1 . 0) (1 . 1) (2 . 0) (2 . 1) (3 . 2))");
  // A click in the selection keeps it; outside it, the cell clicked is the selection.
  EXPECT_EQ(clickCell(1, 1, 0), "((0 . 0) (0 . 1) (1 . 0) (1 . 1) (2 . 0) (2 . 1) (3 . 2))");
  EXPECT_EQ(clickCell(3, 0, 0), "((3 . 0))");
  Drag("sheet", 40, 10, 200, 70);
  EXPECT_EQ(Run("(sheet (get-selection))"), "((3 . 2))");
  // A drag that starts with Shift held stretches the block from the last cell to the pointer.
  Key(VK_SHIFT, 0);
  Drag("sheet", 40, 10, 120, 30);
  Key(VK_SHIFT, KEYEVENTF_KEYUP);
  EXPECT_EQ(Run("(sheet (get-selection))"), "((1 . 1) (1 . 2) (2 . 1) (2 . 2) (3 . 1) (3 . 2))");
  EXPECT_EQ(Log(), "()");
}

TEST_F(GuideInputTest, TheQuestionIsModalItsButtonsAnswerAndDoQuitAsksIt) {
  Run(GuideBlock("(define question-window (new-class 'question-window view-events obj-window))"));
  Run(GuideBlock("(define (do-quit)"));
  Run("(define answers nil)");
  Run("(ask-question \"Save the changes?\" \"Save\" \"Don't Save\" (lambda (_a) (set! answers (cons _a answers))))");
  Settle();
  EXPECT_EQ(Run("(eq? (desktop (get-modal)) (car question))"), "t");
  EXPECT_EQ(Log(), "()");
  // Each button shows its frame: a black line round its edge, a lighter edge inside it.
  Run("(define asked (car question))");
  for (const char* title : {"Save", "Don't Save"}) {
    HWND button = FindWindowExA(Hwnd("asked"), nullptr, nullptr, title);
    ASSERT_TRUE(button) << title;
    RECT r;
    GetClientRect(button, &r);
    for (POINT corner : {POINT{0, 0}, POINT{r.right - 1, r.bottom - 1}})
      EXPECT_EQ(ClientPixels(button, RECT{corner.x, corner.y, corner.x + 1, corner.y + 1})[0], 0u) << title;
    EXPECT_NE(ClientPixels(button, RECT{1, 1, 2, 2})[0], 0u) << title;
  }
  // A press on the notes window behind it is swallowed: the editor takes no focus.
  Click("editor", 20, 5);
  EXPECT_EQ(Run("(eq? (get-focus) editor)"), "()");
  HWND asked = Hwnd("asked");
  ASSERT_TRUE(PressQuestionButton("Don't Save"));
  EXPECT_EQ(Run("answers"), "(())");
  EXPECT_EQ(Run("(list question (desktop (get-modal)))"), "(() ())");
  EXPECT_FALSE(IsWindow(asked));
  // The frame's do-quit: nothing to save lets the program end; changes ask, and the answer saves.
  Run("(define (save-document) (note 'saved))");
  Run("(define (quit) (note 'quit))");
  EXPECT_EQ(Run("(do-quit)"), "t");
  Run("(set! note-changed t)");
  EXPECT_EQ(Run("(do-quit)"), "");
  Settle();
  ASSERT_TRUE(PressQuestionButton("Save"));
  EXPECT_EQ(Log(), "((saved) (quit))");
  EXPECT_EQ(Run("note-changed"), "()");
}

// The save dialog gives a name typed without an extension the filter's, or none under "*.*";
// cancelling ends the command that showed it; the open dialog hands its file on.
TEST_F(GuideInputTest, TheFileDialogsOfTheGuide) {
  ScratchFolder scratch;
  Run(GuideBlock("(define (save-notes-as)"));
  Run("(define (write-notes _path) (note 'write (kavrel->os _path)))");
  SetSymbolValue(InternSymbol("old-notes"), NewStringCopy(scratch.File("old.kvn").c_str()));
  Run("(set! notes-path (os->kavrel old-notes))");
  auto typePlan = [](HWND dialog) { SetDlgItemTextA(dialog, kFileNameCombo, "plan"); };
  {
    DialogDriver save({IDOK});
    save.onDialog = typePlan;
    Run("(catch 'cancel (save-notes-as))");
    save.Wait();
  }
  EXPECT_EQ(Log(), "((write " + scratch.File("plan.kvn") + "))");
  {
    DialogDriver cancel({IDCANCEL});
    Run("(catch 'cancel (save-notes-as))");
    cancel.Wait();
  }
  EXPECT_EQ(Log(), "()");
  {
    DialogDriver save({IDOK});
    save.onDialog = typePlan;
    Run("(kavrel-choose-new-file (lambda (_p) (note (kavrel->os _p))) nil \"Notes.kvn\" \"*.*\" \"All\" nil)");
    save.Wait();
  }
  EXPECT_EQ(Log(), "((" + scratch.File("plan") + "))");
  // The open command hands the chosen file to the application's reader.
  WriteWholeFile(scratch.File("old.kvn"), "notes");
  Run("(define (read-notes _path) (note 'read (kavrel->os _path)))");
  {
    DialogDriver open({IDOK});
    open.onDialog = [](HWND dialog) { SetDlgItemTextA(dialog, kFileNameCombo, "old.kvn"); };
    Run("(catch 'cancel (open-notes))");
    open.Wait();
  }
  EXPECT_EQ(Log(), "((read " + scratch.File("old.kvn") + "))");
}

}  // namespace
