// Clone text views and obj-text-xml: clones repaint the target's lines at their own scroll
// positions, pass clicks on to it moved by the scroll difference, go when their target goes, and
// are collected with it; obj-text-xml edits and draws as obj-plain-text.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "kernel/collector.h"
#include "kernel/object.h"
#include "kernel/persist.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/text_view_support.h"
#include "tests/support/window_support.h"
#include "text/text_clone.h"

namespace {

// Peers that count their ends, for the collection case.
int textsDestroyed = 0;
int clonesDestroyed = 0;
class CountedText : public ObjPlainText {
 public:
  void Destroy() override {
    textsDestroyed++;
    ObjPlainText::Destroy();
  }
};
class CountedClone : public CloneTextWindow {
 public:
  void Destroy() override {
    clonesDestroyed++;
    CloneTextWindow::Destroy();
  }
};

// The class cln: a clone view that notes its destroy event and hands the mouse events to the clone;
// (clone-view name parent v h width height property...) opens and shows one.
const char kCloneLibrary[] = R"(
(define (clone-class _name _super)
  (let ((_c (new-class _name _super)))
    (_c (defslot name :default nil))
    (_c (defslot parent :default nil))
    (_c (defslot constructor-list :default nil))
    (_c (defslot handles-mouse? :default t))
    (_c (defslot can-double-click? :default t))
    (_c (defslot cloning-window :default nil))
    (_c (define (mouse-down-system _x _y) (mouse-down-c _x _y)))
    (_c (define (mouse-drag-system _x _y) (mouse-drag-c _x _y)))
    (_c (define (mouse-up-system _x _y) (mouse-up-c _x _y)))
    (_c (define (mouse-move-system _x _y) nil))
    (_c (define (ready-mouse-drag? _x _y) t))
    (_c (define (get-draggable? _x _y) nil))
    (_c (define (activate-cursor _x _y) nil))
    (_c (define (enter-mouse) nil))
    (_c (define (exit-mouse) nil))
    _c))
(define cln (clone-class 'cln Clone-Text-Window))
(cln (define (destroy) (note 'destroy name) (destroy-c)))
(define (clone-view _name _parent _v _h _width _height . _more)
  (make-pw cln _name _parent (append (list :position (cons _v _h) :size (cons _height _width) :erase? t) _more)))
)";

int Ink(const std::vector<uint32_t>& pixels) {
  int ink = 0;
  for (uint32_t pixel : pixels) ink += pixel != 0xFFFFFF;
  return ink;
}

// One line's band of a view, 13 pixels high from y.
RECT Band(int y) { return RECT{0, y, 130, y + 13}; }

class CloneTextTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    Run(kTextViewLibrary);
    Run(kCloneLibrary);
    Run("(open-desktop)");
    Run("(define w (top 'w 40 40 420 140))");
    Run("(define t1 (text-view 't1 w 0 0 130 130 :erase? t))");
    std::string lines;
    for (int i = 0; i < 12; i++) lines += "line" + std::to_string(i) + "\r";
    Text()->SetText(reinterpret_cast<const uint8_t*>(lines.data()), static_cast<uint32_t>(lines.size()));
    Repaint();
  }
  void TearDown() override {
    SendMouseButton(MOUSEEVENTF_LEFTUP);
    Settle();
    PaintTest::TearDown();
  }
  ObjPlainText* Text() { return static_cast<ObjPlainText*>(Window("t1")); }
  void Click(const char* view, int x, int y) {
    SendPointerTo(Hwnd(view), x, y);
    Settle();
    SendMouseButton(MOUSEEVENTF_LEFTDOWN);
    SendMouseButton(MOUSEEVENTF_LEFTUP);
    Settle();
  }
};

TEST_F(CloneTextTest, TwoClonesRepaintTheTargetsLinesAtTheirOwnScroll) {
  Run("(define c1 (clone-view 'c1 w 0 140 130 130 :cloning-window t1))");
  Run("(define c2 (clone-view 'c2 w 0 280 130 130 :cloning-window t1))");
  // c2 shows the last line at its bottom: the text is 169 pixels high.
  Run("(c1 (pixel-scroll 0 26 t)) (c2 (pixel-scroll 0 39 t))");
  // The newest clone heads the list.
  ASSERT_EQ(Text()->firstClone, Window("c2"));
  ASSERT_EQ(Text()->firstClone->nextClone, Window("c1"));
  Repaint();
  // Line 5 lies at 65 in the target, at 39 and 26 in the clones.
  std::vector<uint32_t> before = ClientPixels(Hwnd("t1"), Band(65));
  EXPECT_GT(Ink(before), 0);
  EXPECT_EQ(ClientPixels(Hwnd("c1"), Band(39)), before);
  EXPECT_EQ(ClientPixels(Hwnd("c2"), Band(26)), before);
  Run("(t1 (set-selection (t1 (get-line-offset 5)) (t1 (get-line-offset 5)))) (t1 (insert-string \"WWWW\"))");
  Repaint();
  std::vector<uint32_t> after = ClientPixels(Hwnd("t1"), Band(65));
  EXPECT_GT(Ink(after), Ink(before));
  EXPECT_EQ(ClientPixels(Hwnd("c1"), Band(39)), after);
  EXPECT_EQ(ClientPixels(Hwnd("c2"), Band(26)), after);
  // The target keeps its own scroll position.
  EXPECT_EQ(Run("(list (t1 (get-scroll-v)) (c1 (get-scroll-v)) (c2 (get-scroll-v)))"), "(0 26 39)");
}

TEST_F(CloneTextTest, ClicksInACloneReachTheTargetMovedByTheScrollDifference) {
  Run("(t1 (set-text (string-append \"aaaa\" (char 13) \"bbbb\" (char 13) \"cccc\" (char 13) \"dddd\") 19))");
  Run("(define c1 (clone-view 'c1 w 0 140 130 130 :cloning-window t1))");
  Run("(t1 (pixel-scroll 0 13 t)) (c1 (pixel-scroll 0 39 t))");
  Settle();
  // y 5 in the clone is y 44 of the text: line 3.
  Click("c1", Text()->ColumnX(3, 2), 5);
  EXPECT_EQ(Run("(t1 (get-selection))"), "(17 . 17)");
  Run("(t1 (set-text \"one two,,three\" 14)) (t1 (pixel-scroll 0 -13 t)) (c1 (pixel-scroll 0 -39 t))");
  Settle();
  Sleep(GetDoubleClickTime() + 50);
  int x = Text()->ColumnX(0, 5) + 1;
  SendPointerTo(Hwnd("c1"), x, 5);
  Settle();
  SendLeftClicks(2);
  Settle();
  EXPECT_EQ(Run("(t1 (get-selection))"), "(4 . 7)");
}

// The target's selection is drawn in the clone while the target has the focus, and its caret stays
// where the target's own scroll position puts it.
TEST_F(CloneTextTest, TheFocusedTargetsCaretStaysInItsOwnPlace) {
  Run("(define c1 (clone-view 'c1 w 0 140 130 130 :cloning-window t1))");
  Run("(c1 (pixel-scroll 0 26 t))");
  Run("(set-focus t1)");
  Settle();
  ASSERT_TRUE(Text()->caret.Focused());
  Run("(t1 (set-selection 18 18))");
  POINT caret;
  GetCaretPos(&caret);
  ASSERT_EQ(caret.y, 39);
  Run("(c1 (inval-view))");
  Repaint();
  GetCaretPos(&caret);
  EXPECT_EQ(caret.y, 39);
  EXPECT_EQ(caret.x, Text()->ColumnX(3, 0));
  Run("(t1 (set-selection 18 23))");
  Repaint();
  EXPECT_EQ(ClientPixels(Hwnd("c1"), Band(13)), ClientPixels(Hwnd("t1"), Band(39)));
  EXPECT_GT(Ink(ClientPixels(Hwnd("c1"), RECT{0, 13, 20, 26})), 100);  // the highlight
}

// A second pane taller than its target, on other lines: a drag in the clone highlights the
// selection over the clone's own lines, and a click on another line takes that highlight away.
// After each step both views show what a fresh repaint of them shows.
TEST_F(CloneTextTest, ADragInACloneHighlightsItsOwnLinesAndAClickRemovesIt) {
  Run("(define t2 (text-view 't2 w 0 280 130 52 :erase? t))");
  Run("(define c2 (clone-view 'c2 w 0 140 130 130 :cloning-window t2))");
  ObjPlainText* text = static_cast<ObjPlainText*>(Window("t2"));
  std::string lines;
  for (int i = 0; i < 300; i++) lines += "line" + std::to_string(i) + "\r";
  text->SetText(reinterpret_cast<const uint8_t*>(lines.data()), static_cast<uint32_t>(lines.size()));
  Run("(c2 (pixel-scroll 0 533 t))");  // line 41 at the top of the clone
  Run("(set-focus t2)");
  Repaint();
  const RECT all{0, 0, 130, 130};
  auto showsAFreshRepaint = [&](const char* step) {
    SCOPED_TRACE(step);
    Repaint();
    const std::vector<uint32_t> clone = ClientPixels(Hwnd("c2"), all), target = ClientPixels(Hwnd("t2"), all);
    Run("(c2 (inval-view)) (t2 (inval-view))");
    Repaint();
    EXPECT_EQ(clone, ClientPixels(Hwnd("c2"), all));
    EXPECT_EQ(target, ClientPixels(Hwnd("t2"), all));
    return clone;
  };
  // Line 45 lies at 52 in the clone, line 50 at 117.
  SendPointerTo(Hwnd("c2"), 1, 58);
  Settle();
  SendMouseButton(MOUSEEVENTF_LEFTDOWN);
  Settle();
  for (int y = 71; y <= 123; y += 13) {
    SendPointerTo(Hwnd("c2"), 20, y);
    Settle();
  }
  SendMouseButton(MOUSEEVENTF_LEFTUP);
  Settle();
  ASSERT_EQ(Run("(car (t2 (get-selection)))"), std::to_string(text->lines[45].start));
  ASSERT_EQ(Run("(> (cdr (t2 (get-selection))) (t2 (get-line-offset 50)))"), "t");
  showsAFreshRepaint("dragged");
  // The lines between the ends are inverted across the whole clone, also below the target's height.
  EXPECT_GT(Ink(ClientPixels(Hwnd("c2"), RECT{0, 65, 130, 117})), 130 * 52 / 2);
  Click("c2", 1, 19);  // line 42
  EXPECT_EQ(Run("(t2 (get-selection))"), "(" + std::to_string(text->lines[42].start) + " . " +
                                              std::to_string(text->lines[42].start) + ")");
  std::vector<uint32_t> after = showsAFreshRepaint("clicked");
  EXPECT_LT(Ink(std::vector<uint32_t>(after.begin() + 65 * 130, after.begin() + 117 * 130)), 130 * 52 / 4);
}

TEST_F(CloneTextTest, OnlyAPlainTextViewIsATarget) {
  struct Case {
    const char* properties;
    const char* target;
  } cases[] = {
      {"", "()"},
      {":cloning-window w", "()"},        // a window, not a text
      {":cloning-window 5", "()"},
      {":cloning-window \"t1\"", "()"},
      {":cloning-window t1", "t1"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "k" + std::to_string(n++);
    Run("(define " + name + " (clone-view '" + name + " w 0 140 130 130 " + c.properties + "))");
    Repaint();
    std::string target = Run("(let ((_t (" + name + " (get-cloning-window)))) (if (eq? _t t1) 't1 _t))");
    EXPECT_EQ(target, c.target) << c.properties;
    // Without a target the clone draws nothing and takes no click.
    if (target == "()") {
      EXPECT_EQ(Ink(ClientPixels(Hwnd(name.c_str()), RECT{0, 0, 130, 130})), 0) << c.properties;
      Run("(" + name + " (mouse-down-c 5 5)) (" + name + " (mouse-up-c 5 5))");
    }
    Run("(" + name + " (close))");
    EXPECT_EQ(Log(), "((hide " + name + ") (destroy " + name + "))");
  }
}

TEST_F(CloneTextTest, DestroyingACloneOrTheTarget) {
  Run("(define c1 (clone-view 'c1 w 0 140 130 130 :cloning-window t1))");
  Run("(define c2 (clone-view 'c2 w 0 280 130 130 :cloning-window t1))");
  Run("(define kept (clone-class 'kept Clone-Text-Window)) (kept (define (destroy) (note 'kept name)))");
  Run("(define c3 (make-pw kept 'c3 w (list :position '(0 . 280) :size '(10 . 10) :cloning-window t1)))");
  Repaint();
  Log();
  Run("(c1 (close))");
  EXPECT_EQ(Log(), "((hide c1) (destroy c1))");
  ASSERT_EQ(Text()->firstClone, Window("c3"));
  ASSERT_EQ(Text()->firstClone->nextClone, Window("c2"));
  EXPECT_EQ(Text()->firstClone->nextClone->nextClone, nullptr);
  Run("(t1 (set-selection 0 0)) (t1 (insert-string \"WWWW\"))");
  Repaint();
  std::vector<uint32_t> first = ClientPixels(Hwnd("t1"), Band(0));
  EXPECT_EQ(ClientPixels(Hwnd("c2"), Band(0)), first);
  EXPECT_EQ(Run("(t1 (get-line-offset 1))"), "10");
  // The target closes its clones; one whose destroy handler leaves it open loses its target.
  HWND clone2 = Hwnd("c2");
  Run("(t1 (destroy-c))");
  EXPECT_EQ(Log(), "((hide c3) (kept c3) (hide c2) (destroy c2))");
  EXPECT_FALSE(IsWindow(clone2));
  EXPECT_EQ(Run("(c3 (get-cloning-window))"), "()");
  Run("(c3 (mouse-down-c 1 1))");
  EXPECT_EQ(Log(), "()");
}

TEST_F(CloneTextTest, ATargetAndItsClonesDroppedTogetherAreCollected) {
  DefineClass("counted-text", CreatePeer<CountedText>, GetSymbolValue(InternSymbol("txt")));
  Run("(define lcln (clone-class 'lcln Clone-Text-Window))");
  DefineClass("counted-clone", CreatePeer<CountedClone>, GetSymbolValue(InternSymbol("lcln")));
  textsDestroyed = clonesDestroyed = 0;
  // A window whose destroy handler leaves its objects open: the views keep their links.
  Run("(define lost (new-class 'lost pw)) (lost (define (destroy) nil))");
  Run("(define g (make-pw lost 'g desktop '(:position (200 . 40) :size (60 . 300) :title \"g\" :type :document)))");
  Run("(define gt (make-pw counted-text 'gt g (list :position '(0 . 0) :size '(60 . 90) :window-style mono)))");
  Run("(gt (set-text \"abc\" 3))");
  for (const char* name : {"gc1", "gc2"})
    Run(std::string("(define ") + name + " (make-pw counted-clone '" + name +
        " g (list :position '(0 . 100) :size '(60 . 90) :cloning-window gt)))");
  Repaint();
  Run("(g (close)) (set! g nil) (set! gt nil) (set! gc1 nil) (set! gc2 nil)");
  Pump();
  ScrubStack();
  CollectGarbage(true);
  CollectGarbage(true);
  EXPECT_EQ(textsDestroyed, 1);
  EXPECT_EQ(clonesDestroyed, 2);
}

TEST_F(CloneTextTest, XmlTextEditsAndDrawsAsPlainText) {
  std::string library = kTextViewLibrary;
  for (auto [from, to] : {std::pair<std::string, std::string>{"obj-plain-text", "obj-text-xml"}, {"txt", "xtx"},
                          {"text-view", "xml-view"}, {"(define undos nil)", ""}, {"(define note-adjust nil)", ""}})
    for (size_t at = library.find(from); at != std::string::npos; at = library.find(from, at + to.size()))
      library.replace(at, from.size(), to);
  Run(library);
  Run("(define x1 (xml-view 'x1 w 0 140 130 130 :erase? t))");
  Run("(t1 (set-text \"\" 0))");
  const char* keys[] = {"(text-key-down 72)", "(text-key-down 105)", "(text-key-down 13)", "(text-key-down 87)",
                        "(text-key-down 9)",  "(text-key-down 120)", "(move-char-left nil)", "(text-backspace)",
                        "(move-line-up t)",   "(text-key-down 77)"};
  for (const char* key : keys) Run(std::string("(t1 ") + key + ") (x1 " + key + ")");
  std::string state = "(list (~ (get-content)) (~ (get-selection)) (~ (get-nb-lines)) (~ (get-point 1)))";
  auto stateOf = [&](const std::string& v) {
    std::string form = state;
    for (size_t at = form.find('~'); at != std::string::npos; at = form.find('~')) form.replace(at, 1, v);
    return Run(form);
  };
  EXPECT_EQ(stateOf("x1"), stateOf("t1"));
  Repaint();
  std::vector<uint32_t> plain = ClientPixels(Hwnd("t1"), RECT{0, 0, 130, 130});
  EXPECT_GT(Ink(plain), 0);
  EXPECT_EQ(ClientPixels(Hwnd("x1"), RECT{0, 0, 130, 130}), plain);
  for (const char* arguments : {"1 2 3", "nil nil nil", "\"Liberation Serif\" '(b) mono"})
    EXPECT_EQ(Run(std::string("(x1 (set-text-style ") + arguments + "))"), "") << arguments;
  Run("(x1 (inval-view))");
  Repaint();
  EXPECT_EQ(stateOf("x1"), stateOf("t1"));
  EXPECT_EQ(ClientPixels(Hwnd("x1"), RECT{0, 0, 130, 130}), plain);
  EXPECT_EQ(Log(), "()");
}

}  // namespace
