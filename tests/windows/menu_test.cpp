// Menus read back in-process through the Win32 menu functions: command ids, separators, the order
// of the menu bar, shortcut texts, commands posted to the frame, font menus, menus dropped with
// the keyboard, popup menus of views, and the menu bar leaving the frame when it closes.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/window_support.h"
#include "windows/frame_window.h"
#include "windows/menu.h"

namespace {

const char kMenuLibrary[] = R"(
(define menu (new-class 'menu obj-menu))
(menu (defslot name :default nil))
(menu (defslot parent :default nil))
(menu (defslot constructor-list :default nil))
(menu (define (select _x) (note 'select name)))
(menu (define (select-font _name) (note 'select-font name _name)))
(menu (define (update) (note 'update name)))
(define (make-menu _name _parent _props) (make-object menu _name _parent _props))
(define root (make-menu 'root nil nil))
(define bar (make-menu 'bar root nil))
(define (item _name _menu _title . _props) (make-menu _name _menu (append (list :title _title :item? t) _props)))
(define (names _objects) (map (lambda (_o) (_o name)) _objects))
)";

class MenuTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Run("(open-desktop)");
    Run(kMenuLibrary);
  }
  HMENU Menu(const char* variable) {
    TopLevelScope top;
    CppObject* peer = PeerOfValue(GetSymbolValue(InternSymbol(variable)));
    return static_cast<ObjMenu*>(peer)->hmenu;
  }
};

// The entries of a menu as text: each entry's text, "-" for a separator, its id after a colon,
// and "*" when checked, "~" when greyed (Wine greys separators: that is not shown).
std::string Entries(HMENU menu) {
  std::string text;
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; i++) {
    char name[64] = {};
    GetMenuStringA(menu, i, name, sizeof name, MF_BYPOSITION);
    UINT state = GetMenuState(menu, i, MF_BYPOSITION);
    if (!text.empty()) text += " | ";
    text += (state & MF_SEPARATOR) ? "-" : name;
    if (state & MF_SEPARATOR) state &= ~MF_GRAYED;
    if (!(state & MF_POPUP)) text += ":" + std::to_string(GetMenuItemID(menu, i));
    if (state & MF_CHECKED) text += "*";
    if (state & MF_GRAYED) text += "~";
  }
  return text;
}

// Items count their ids from 10000 in order of creation, a separator taking one; get-id is the
// position; a command posted to the frame selects its item, never a separator, and an unknown id
// is left to the frame.
TEST_F(MenuTest, ItemsTakeIdsInOrderAndPostedCommandsSelectThem) {
  Run("(define files (make-menu 'files bar '(:title \"File\")))");
  Run("(define opener (item 'opener files \"Open\"))");
  Run("(define sep (make-menu 'sep files '(:item? t :separator? t)))");
  Run("(define quitter (item 'quitter files \"Quit\" :checked? t))");
  EXPECT_EQ(Entries(Menu("files")), "Open:10000 | -:10001 | Quit:10002*");
  EXPECT_EQ(Run("(list (opener (get-id)) (sep (get-id)) (quitter (get-id)) (files (get-id)))"), "(0 1 2 0)");
  EXPECT_EQ(Run("(sep (get-title))"), "-");
  EXPECT_EQ(Run("(list (sep (get-separator?)) (quitter (get-separator?)) (quitter (get-checked?)))"), "(t () t)");
  for (WPARAM id : {10001, 10002, 10000, 10050}) PostMessageA(FrameWindow, WM_COMMAND, id, 0);
  Pump();
  EXPECT_EQ(Log(), "((select quitter) (select opener))");
}

// Menus join the bar in the order they are shown; a hidden one leaves it and comes back last.
// The bar's placeholder goes with the first menu.
TEST_F(MenuTest, TheMenuBarFollowsTheOrderOfShowing) {
  Run("(define a (make-menu 'a bar '(:title \"A\")))");
  Run("(define b (make-menu 'b bar '(:title \"B\")))");
  Run("(item 'a1 a \"A1\")");
  Run("(bar (show))");
  EXPECT_EQ(GetMenu(FrameWindow), Menu("bar"));
  EXPECT_EQ(Entries(Menu("bar")), ":0");
  EXPECT_EQ(Run("(get-menubar-height)"), "20");
  Run("(b (show))");
  Run("(a (show))");
  EXPECT_EQ(Entries(Menu("bar")), "B | A");
  EXPECT_EQ(Run("(names (bar (children nil)))"), "(b a)");
  Run("(b (hide))");
  EXPECT_EQ(Entries(Menu("bar")), "A");
  EXPECT_EQ(Run("(list (names (bar (children nil))) (names (bar (children t))) (b (get-visible?)))"), "((a) (b a) ())");
  Run("(b (show))");
  EXPECT_EQ(Entries(Menu("bar")), "A | B");
  // The bar's first entry, measured by the window that owns the bar.
  RECT first;
  ASSERT_TRUE(GetMenuItemRect(FrameWindow, Menu("bar"), 0, &first));
  EXPECT_GT(first.right - first.left, 0);
  EXPECT_EQ(Run("(bar (get-size))"),
            "(" + std::to_string(first.bottom - first.top) + " . " + std::to_string(first.right - first.left) + ")");
  EXPECT_TRUE(GetMenuItemRect(MdiClient, Menu("bar"), 0, &first)) << "Wine measures the bar's entries through the MDI client too";
  EXPECT_EQ(Run("(names (bar (children nil)))"), "(a b)");
  // Renaming and greying a shown menu rewrites its entry in place.
  Run("(a (set-title \"Alpha\"))");
  Run("(a (disable))");
  EXPECT_EQ(Entries(Menu("bar")), "Alpha~ | B");
  EXPECT_EQ(Run("(list (a (enabled?)) ((a (named 'a1)) (enabled?)) (b (enabled?)))"), "(() () t)");
  Run("(bar (hide))");
  EXPECT_EQ(GetMenu(FrameWindow), nullptr);
  EXPECT_EQ(Run("(get-menubar-height)"), "0");
}

// The shortcut text follows a tab: modifiers in order, then the key; a nested list is read as
// its first element; no string key, no text.
TEST_F(MenuTest, AcceleratorsAreShownAsTextAfterTheTitle) {
  const struct {
    const char* accelerator;
    const char* shown;
  } cases[] = {
      {"(:menu \"Q\")", "Quit\tCtrl+Q"},
      {"((:menu \"Q\"))", "Quit\tCtrl+Q"},
      {"(:menu :shift \"S\")", "Quit\tCtrl+Shift+S"},
      {"(:option :menu \"X\")", "Quit\tAlt+Ctrl+X"},
      {"(:other \"K\")", "Quit\tK"},
      {"(:menu 5)", "Quit"},
      {"()", "Quit"},
  };
  Run("(define edit (make-menu 'edit bar '(:title \"Edit\")))");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accelerator);
    Run(std::string("(define i (item 'i edit \"Quit\" :accelerator '") + c.accelerator + "))");
    HMENU edit = Menu("edit");
    char text[64] = {};
    GetMenuStringA(edit, GetMenuItemCount(edit) - 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_EQ(std::string(text), c.shown);
  }
  // A new shortcut rewrites the text; NIL leaves it.
  Run("(i (set-accelerator '(:shift \"F\")))");
  Run("(i (set-accelerator nil))");
  char text[64] = {};
  GetMenuStringA(Menu("edit"), GetMenuItemCount(Menu("edit")) - 1, text, sizeof text, MF_BYPOSITION);
  EXPECT_EQ(std::string(text), "Quit\tShift+F");
}

// A font menu's entries are the typefaces; a command of one sends select-font with its name to the
// menu; update-menu-font checks the names listed.
TEST_F(MenuTest, AFontMenuSendsSelectFontWithTheName) {
  Run("(define typefaces (make-menu 'typefaces bar '(:title \"Font\" :font? t)))");
  Run("(typefaces (add-font-items))");
  HMENU menu = Menu("typefaces");
  ASSERT_GT(GetMenuItemCount(menu), 1);
  char first[64] = {}, second[64] = {};
  GetMenuStringA(menu, 0, first, sizeof first, MF_BYPOSITION);
  GetMenuStringA(menu, 1, second, sizeof second, MF_BYPOSITION);
  EXPECT_EQ(GetMenuItemID(menu, 0), 10000u);
  EXPECT_EQ(Run("(list (typefaces (get-font?)) (typefaces (get-item?)))"), "(t ())");
  PostMessageA(FrameWindow, WM_COMMAND, GetMenuItemID(menu, 1), 0);
  Pump();
  EXPECT_EQ(Log(), std::string("((select-font typefaces ") + second + "))");
  Run(std::string("(typefaces (update-menu-font '(\"") + first + "\" \"none\")))");
  EXPECT_TRUE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_CHECKED);
  EXPECT_FALSE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_CHECKED);
}

void TypeKeys(const std::vector<WORD>& keys) {
  std::vector<INPUT> inputs;
  for (WORD key : keys)
    for (DWORD flags : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
      INPUT in = {};
      in.type = INPUT_KEYBOARD;
      in.ki.wVk = key;
      in.ki.dwFlags = flags;
      inputs.push_back(in);
    }
  ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
}

// Alt opens the menu bar, Down drops its first menu: the menu is told update before it shows,
// its submenu is not.
TEST_F(MenuTest, AMenuDroppedWithTheKeyboardIsUpdatedFirst) {
  Run("(define a (make-menu 'a bar '(:title \"A\")))");
  Run("(item 'a1 a \"A1\")");
  Run("(define sub (make-menu 'sub a '(:title \"Sub\")))");
  Run("(item 's1 sub \"S1\")");
  Run("(bar (show))");
  Run("(a (show))");
  EXPECT_EQ(Entries(Menu("a")), "A1:10000 | Sub");
  Run("(define d (doc 'd 40 30))");
  Run("(d (show))");
  Pump();
  Log();
  TypeKeys({VK_MENU, VK_DOWN, VK_ESCAPE, VK_ESCAPE});
  for (int i = 0; i < 5; i++) {
    Sleep(10);
    Pump();
  }
  EXPECT_EQ(Log(), "((update a))");
}

// popup-select answers the item chosen (with the keyboard here) without sending select; a font
// menu answers NIL once it has sent select-font.
TEST_F(MenuTest, PopupSelectAnswersTheItemChosen) {
  Run("(define pop (make-menu 'pop root '(:title \"Pop\" :popup? t)))");
  Run("(item 'p1 pop \"P1\")");
  Run("(item 'p2 pop \"P2\")");
  Run("(define typefaces (make-menu 'typefaces root '(:title \"Font\" :font? t :popup? t)))");
  Run("(typefaces (add-font-items))");
  Run("(define d (doc 'd 40 30))");
  Run("(d (show))");
  Pump();
  Log();
  TypeKeys({VK_DOWN, VK_DOWN, VK_RETURN});
  EXPECT_EQ(Run("(let ((_c (d (popup-select pop '(10 . 10) nil)))) (and _c (_c name)))"), "p2");
  Pump();
  TypeKeys({VK_DOWN, VK_RETURN});
  EXPECT_EQ(Run("(d (popup-select typefaces '(10 . 10) nil))"), "()");
  char first[64] = {};
  GetMenuStringA(Menu("typefaces"), 0, first, sizeof first, MF_BYPOSITION);
  EXPECT_EQ(Log(), std::string("((select-font typefaces ") + first + "))");
  // Escape chooses nothing.
  Pump();
  TypeKeys({VK_ESCAPE});
  EXPECT_EQ(Run("(d (popup-select pop '(10 . 10) nil))"), "()");
}

// A handler that throws while the popup is up (here on a message the popup's loop dispatches)
// closes the popup; the throw reaches the catch around popup-select once the popup is gone.
TEST_F(MenuTest, AThrowWhileThePopupIsUpClosesItAndArrivesAfter) {
  Run("(define pop (make-menu 'pop root '(:title \"Pop\" :popup? t)))");
  Run("(item 'p1 pop \"P1\")");
  Run("(define d (doc 'd 40 30))");
  Run("(d (show))");
  Run("(win (define (close-box-select) (throw 'boom 42)))");
  Pump();
  Log();
  PostMessageA(Hwnd("d"), WM_CLOSE, 0, 0);
  EXPECT_EQ(Run("(catch 'boom (d (popup-select pop '(10 . 10) nil)) 'no-throw)"), "42");
  EXPECT_EQ(Log(), "()");
}

// Closing the menu bar takes it off the frame before its menu goes; closing a submenu removes its
// entry; a parent not opened is error 28.
TEST_F(MenuTest, ClosingTakesEntriesAwayAndAParentMustBeOpen) {
  Run("(define a (make-menu 'a bar '(:title \"A\")))");
  Run("(item 'a1 a \"A1\")");
  Run("(define sub (make-menu 'sub a '(:title \"Sub\")))");
  Run("(item 'a2 a \"A2\")");
  Run("(bar (show))");
  Run("(a (show))");
  EXPECT_EQ(Entries(Menu("a")), "A1:10000 | Sub | A2:10001");
  Run("(sub (close))");
  EXPECT_EQ(Entries(Menu("a")), "A1:10000 | A2:10001");
  Run("((a (named 'a2)) (set-title \"Second\"))");
  EXPECT_EQ(Entries(Menu("a")), "A1:10000 | Second:10001");
  HMENU barMenu = Menu("bar");
  Run("(bar (close))");
  EXPECT_EQ(GetMenu(FrameWindow), nullptr);
  EXPECT_FALSE(IsMenu(barMenu));
  Run("(define loose (make-instance menu))");
  Run("(define orphan (make-menu 'orphan loose nil))");
  EXPECT_EQ(Log().substr(0, 11), "((error 28 ");
}

}  // namespace
