// The window tree on real windows: the events of showing, hiding, activation and focus as logs,
// the active MDI child, the modal window, windoids in front, the desktop's child order against the
// native z-order, hit tests, and the refusal of arguments that are no windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/text_support.h"
#include "tests/support/window_support.h"
#include "windows/frame_window.h"

namespace {

class WindowTreeTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Run("(open-desktop)");
  }
  HWND ActiveChild() { return reinterpret_cast<HWND>(SendMessageA(MdiClient, WM_MDIGETACTIVE, 0, 0)); }
  // The names of the desktop's children with a view, in native z-order, front first.
  std::string NativeOrder() {
    std::string names;
    for (HWND h = GetWindow(MdiClient, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
      char title[32];
      if (h == Hwnd("desktop") || !GetWindowTextA(h, title, sizeof title)) continue;
      names += names.empty() ? title : std::string(" ") + title;
    }
    return "(" + names + ")";
  }
};

// Show and hide of top-level windows, step by step: the desktop stops and starts being exposed,
// the front window's tree is activated and takes the focus, and the next one behind it takes over.
TEST_F(WindowTreeTest, ShowingAndHidingTopLevelWindowsSendTheirEventsInOrder) {
  Run("(define a (doc 'a 10 10))");
  Run("(define b (doc 'b 40 40))");
  struct Step {
    const char* form;
    const char* log;
  };
  const Step steps[] = {
      {"(a (show))", "((deexpose desk) (activate a) (focus a) (expose a) (show a))"},
      {"(b (show))", "((deactivate a) (unfocus a) (deexpose a) (activate b) (focus b) (expose b) (show b))"},
      {"(b (show))", "()"},
      {"(a (show))", "((deactivate b) (unfocus b) (deexpose b) (activate a) (focus a) (expose a))"},
      {"(a (hide))", "((unfocus a) (deactivate a) (deexpose a) (activate b) (focus b) (expose b) (hide a))"},
      {"(b (hide))", "((unfocus b) (deactivate b) (deexpose b) (expose desk) (hide b))"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.form);
    Run(step.form);
    Pump();
    EXPECT_EQ(Log(), step.log);
  }
}

// Hiding the front window makes the next plain window behind it the active MDI child; a windoid
// in front is passed over.
TEST_F(WindowTreeTest, HidingTheFrontWindowActivatesTheNextPlainWindowBehindIt) {
  Run("(define a (doc 'a 10 10))");
  Run("(define b (doc 'b 40 40))");
  Run("(define f (make-win 'f desktop '(:position (5 . 300) :size (50 . 50) :title \"f\" :type :document :floating? t)))");
  Run("(a (show)) (b (show)) (f (show))");
  Pump();
  EXPECT_EQ(NativeOrder(), "(f b a)");
  EXPECT_EQ(Run("(desktop (front-window))"), "#<win b>");
  Log();
  Run("(b (hide))");
  Pump();
  EXPECT_EQ(ActiveChild(), Hwnd("a"));
  EXPECT_EQ(Run("(list (desktop (front-window)) (get-focus) (a (active-window?)) (b (active-window?)))"),
            "(#<win a> #<win a> t ())");
  EXPECT_EQ(Log(), "((unfocus b) (deactivate b) (deexpose b) (activate a) (focus a) (expose a) (hide b))");
}

// A window's activation still queued when another window came in front (another program's alert;
// here a popup of the test's own) leaves that window in front and active: the frame is not
// activated again over it, and the window's tree stays deactivated.
TEST_F(WindowTreeTest, AnActivationQueuedBeforeAnotherWindowCameInFrontLeavesThatWindowInFront) {
  Run("(define a (doc 'a 10 10))");
  Run("(a (show))");
  HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_TRUE(other);
  Log();
  Pump();
  bool otherInFront = false;
  for (HWND h = GetWindow(other, GW_HWNDNEXT); h; h = GetWindow(h, GW_HWNDNEXT))
    if (h == FrameWindow) otherInFront = true;
  EXPECT_EQ(GetActiveWindow(), other);
  EXPECT_TRUE(otherInFront);
  EXPECT_EQ(Log(), "()");
  DestroyWindow(other);
}

// Windoids stay in front: a plain window brought to the front goes just behind the last one. The
// desktop's children follow the native z-order, windoids included.
TEST_F(WindowTreeTest, WindoidsStayInFrontAndTheChildListFollowsTheNativeOrder) {
  Run("(define a (doc 'a 10 10))");
  Run("(define b (doc 'b 40 40))");
  Run("(define f (make-win 'f desktop '(:position (5 . 300) :size (50 . 50) :title \"f\" :type :document :floating? t)))");
  Run("(define g (make-win 'g desktop '(:position (5 . 400) :size (50 . 50) :title \"g\" :type :document :floating? t)))");
  Run("(f (show)) (g (show)) (a (show)) (b (show))");
  Pump();
  EXPECT_EQ(NativeOrder(), "(g f b a)");
  struct Step {
    const char* form;
    const char* order;
  };
  const Step steps[] = {
      {"(a (bring-to-front))", "(g f a b)"},
      {"(f (bring-to-front))", "(f g a b)"},
      {"(a (send-to-back))", "(f g b a)"},
      {"(a (bring-forward))", "(f g a b)"},
      {"(a (send-behind b))", "(f g b a)"},
      {"(g (send-backward))", "(f b g a)"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.form);
    Run(step.form);
    Pump();
    EXPECT_EQ(NativeOrder(), step.order);
    EXPECT_EQ(Run("(map (lambda (_w) (_w name)) (append (desktop (windoids t)) (desktop (children t))))"),
              std::string(step.order) == "(f b g a)" ? "(f g b a)" : step.order);
    std::string linked;
    for (ObjWindow* w = SystemWindow->links.FirstChild(); w; w = w->links.NextSibling())
      linked += (linked.empty() ? "" : " ") + PrintedText(w->name);
    EXPECT_EQ("(" + linked + ")", step.order);
  }
}

// Views keep their order in their parent's list, which is also the native order of their windows.
TEST_F(WindowTreeTest, ViewsReorderInTheirParentsListAndNatively) {
  Run("(define w (doc 'w 10 10))");
  for (const char* name : {"p", "q", "r"})
    Run(std::string("(define ") + name + " (make-win '" + name + " w '(:position (0 . 0) :size (10 . 10) :title \"" +
        name + "\")))");
  Run("(w (show)) (p (show)) (q (show)) (r (show))");
  auto nativeViews = [&] {
    std::string names;
    for (HWND h = GetWindow(Hwnd("w"), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
      char title[8];
      GetWindowTextA(h, title, sizeof title);
      names += title;
    }
    return names;
  };
  EXPECT_EQ(nativeViews(), "rqp");
  struct Step {
    const char* form;
    const char* order;
  };
  const Step steps[] = {
      {"(p (bring-to-front))", "prq"},  {"(p (send-to-back))", "rqp"},  {"(p (bring-forward))", "rpq"},
      {"(r (send-behind q))", "pqr"},   {"(p (send-backward))", "qpr"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.form);
    Run(step.form);
    EXPECT_EQ(nativeViews(), step.order);
    std::string listed = Run("(apply string-append (map (lambda (_v) (string (_v name))) (w (children t))))");
    EXPECT_EQ(listed, step.order);
  }
}

// Showing a view in the front window activates it; hiding a view that holds the focus in a child
// gives the focus to its top-level window.
TEST_F(WindowTreeTest, AViewsFocusGoesToItsTopLevelWindowWhenTheViewHides) {
  Run("(define w (doc 'w 10 10))");
  Run("(define v (make-win 'v w '(:position (0 . 0) :size (50 . 50))))");
  Run("(define c (make-win 'c v '(:position (0 . 0) :size (10 . 10))))");
  Run("(w (show)) (c (show))");
  Log();
  Run("(v (show))");
  EXPECT_EQ(Log(), "((activate v) (activate c) (show v))");
  Run("(set-focus c)");
  EXPECT_EQ(Log(), "((unfocus w) (focus c))");
  EXPECT_EQ(GetFocus(), Hwnd("c"));
  Run("(v (hide))");
  EXPECT_EQ(Log(), "((unfocus c) (focus w) (deactivate v) (deactivate c) (hide v))");
  EXPECT_EQ(GetFocus(), Hwnd("w"));
  Run("(set-focus w)");
  EXPECT_EQ(Log(), "()");
  Run("(set-focus ())");
  EXPECT_EQ(Log(), "((unfocus w))");
  EXPECT_EQ(GetFocus(), nullptr);
}

// A modal window leaves every other MDI child disabled, and activation sends neither expose nor
// deexpose meanwhile; clearing it enables them all and gives the focus to the front window.
TEST_F(WindowTreeTest, AModalWindowDisablesTheOthersUntilItIsCleared) {
  Run("(define a (doc 'a 10 10))");
  Run("(define m (doc 'm 40 40))");
  Run("(a (show)) (m (show))");
  Pump();
  Log();
  Run("(desktop (set-modal m))");
  EXPECT_EQ(Run("(desktop (get-modal))"), "#<win m>");
  EXPECT_TRUE(IsWindowEnabled(Hwnd("m")));
  EXPECT_FALSE(IsWindowEnabled(Hwnd("a")));
  EXPECT_FALSE(IsWindowEnabled(Hwnd("desktop")));
  Run("(m (deactivate)) (m (activate))");
  EXPECT_EQ(Log(), "((deactivate m) (unfocus m) (activate m) (focus m))");  // neither deexpose nor expose
  Run("(set-focus a)");
  Log();
  Run("(desktop (set-modal ()))");
  EXPECT_TRUE(IsWindowEnabled(Hwnd("a")));
  EXPECT_TRUE(IsWindowEnabled(Hwnd("desktop")));
  EXPECT_EQ(Log(), "((unfocus a) (focus m))");
}

// set-focus, send-behind and set-modal take windows only: anything else is error 2.
TEST_F(WindowTreeTest, WindowArgumentsThatAreNoWindowsAreErrorTwo) {
  Run("(define a (doc 'a 10 10))");
  Run("(define b (doc 'b 40 40))");
  Run("(define v (make-win 'v a '(:position (0 . 0) :size (5 . 5))))");
  Run("(define kernel-class (new-class 'kernel-class obj-kernel-class))");
  Run("(kernel-class (define (print-self) \"#<kernel-object>\"))");
  Run("(define kernel-object (make-instance kernel-class))");
  Run("(kernel-object (link-object))");
  Log();
  const char* forms[] = {"(set-focus 7)", "(set-focus kernel-object)", "(a (send-behind 'b))", "(a (send-behind ()))",
                         "(a (send-behind v))", "(a (send-behind a))", "(desktop (set-modal \"m\"))",
                         "(desktop (set-modal kernel-object))"};
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    Run(form);
    std::string log = Log();
    EXPECT_EQ(log.rfind("((error 2 ", 0), 0u) << log;
  }
  Run("(a (send-behind b)) (set-focus ()) (desktop (set-modal ()))");
  EXPECT_EQ(Log(), "()");
}

// A point on a top-level window's caption finds no view; on its client area the window; on the
// bare desktop the desktop.
TEST_F(WindowTreeTest, APressOnACaptionFindsNoViewNotTheDesktop) {
  Run("(define a (doc 'a 50 60))");
  Run("(a (show))");
  RECT frame;
  GetWindowRect(Hwnd("a"), &frame);
  MapWindowPoints(nullptr, Hwnd("desktop"), reinterpret_cast<POINT*>(&frame), 2);
  std::string caption = std::to_string(frame.left + 20) + " " + std::to_string(frame.top + 3);
  EXPECT_EQ(Run("(desktop (find-window " + caption + "))"), "()");
  EXPECT_EQ(Run("(desktop (find-window 70 80))"), "#<win a>");
  EXPECT_EQ(Run("(desktop (find-window '(300 . 400) ()))"), "#<win desk>");
}

// A handler that destroys the next child ends the walks over the children there: the walk holds
// the next child's object and finds it gone.
TEST_F(WindowTreeTest, WalksOverChildrenEndWhenAHandlerDestroysTheNextOne) {
  Run("(define w (doc 'w 40 10))");
  Run("(define a (make-win 'a w '(:position (0 . 0) :size (5 . 5))))");
  Run("(define b (make-win 'b w '(:position (0 . 0) :size (5 . 5))))");
  Run("(define c (make-win 'c w '(:position (0 . 0) :size (5 . 5))))");
  Run("(define victim nil)");
  Run("(win (define (zap) (note 'zap name) (if (eq? name 'c) (victim (destroy-c))) nil))");
  Log();
  Run("(set! victim b)");
  Run("(w (for-each-child 'zap t nil nil))");
  EXPECT_EQ(Log(), "((zap c))");
  Run("(set! victim a)");
  EXPECT_EQ(Run("(w (find-in-children 'zap t nil nil))"), "()");
  EXPECT_EQ(Log(), "((zap c))");
  EXPECT_EQ(Run("(length (w (children t)))"), "1");
}

}  // namespace
