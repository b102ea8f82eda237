// Test-only windows: a window class whose procedure goes through the callback adapter, and its peer.
#include "tests/support/test_window.h"

#include <cstdarg>
#include <string>

#include "kernel/callback_guard.h"
#include "kernel/eval.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/pin_table.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/kernel_fixture.h"
#include "windows/event.h"

// Ties a native window to a language object and turns the window's messages into events. The
// window's user data points to the peer, and the peer's boundInstance names the object that
// receives the events. OpenTestWindow makes the object, links and opens it, then has its peer
// create the window. Either side may end first: WM_NCDESTROY clears the window from the peer, and
// Destroy clears the peer from the window, so neither keeps a pointer to the other.
int TestWindowPeer::destroyed = 0;
std::function<void(TestWindowPeer*, UINT)> TestWindowHook;

namespace {

const char kTestWindowClass[] = "KavrelTestWindow";

TestWindowPeer* PeerOf(HWND window) {
  return reinterpret_cast<TestWindowPeer*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// A missing peer or an object without a record drops the event. END as the argument closes the
// list at once, so the event carries none.
void SendToObject(TestWindowPeer* peer, const char* selector, Value argument = END) {
  if (peer && HasObjectRecord(peer->boundInstance))
    SendEvent(peer->boundInstance, InternSymbol(selector), argument, END);
}

// Arguments are made here, so that every event allocates as real ones do.
LRESULT TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // CreateNativeWindow passes the peer as the creation parameter. A top-level window gets
  // WM_GETMINMAXINFO even before this, so the hook can see a null peer at the start too.
  if (message == WM_NCCREATE)
    SetWindowLongPtrA(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
  TestWindowPeer* peer = PeerOf(window);
  if (TestWindowHook) TestWindowHook(peer, message);
  switch (message) {
    case WM_MOVE:
      // The words are unsigned: x = -5 arrives as 65531, and the cast to int16_t makes it -5
      // again.
      if (peer && HasObjectRecord(peer->boundInstance))
        SendEvent(peer->boundInstance, InternSymbol("moved"), MakeFixnum(static_cast<int16_t>(LOWORD(lParam))),
                  MakeFixnum(static_cast<int16_t>(HIWORD(lParam))), END);
      break;
    case WM_TIMER:
      SendToObject(peer, "tick");
      return 0;
    case WM_USER:
      SendToObject(peer, "poke");
      return 0;
    case WM_PAINT:
      SendToObject(peer, "paint");
      // Nothing here calls BeginPaint, so without this the update region would stay and WM_PAINT
      // would come again and again.
      ValidateRect(window, nullptr);
      return 0;
    case WM_PARENTNOTIFY:
      // The high word is the id of the dying child: a child made with id 7 sends the list (7).
      if (LOWORD(wParam) == WM_DESTROY) SendToObject(peer, "child-destroyed", Cons(MakeFixnum(HIWORD(wParam)), NIL));
      break;
    case WM_NCDESTROY:
      if (peer) {
        // Clearing keepAlive and window tells a later Destroy that no pin and no native window are
        // left.
        UnpinValue(peer->keepAlive);
        peer->keepAlive = 0;
        peer->window = nullptr;
      }
      SetWindowLongPtrA(window, GWLP_USERDATA, 0);
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterTestWindowClass() {
  static bool registered = false;
  // A failed registration leaves the flag false, so the next window tries again.
  if (registered) return;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = GuardedCallback<TestWindowProc>;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kTestWindowClass;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  registered = RegisterClassA(&wc) != 0;
}

Value CreateTestWindowPeer() { return NewCppObjectValue(new TestWindowPeer); }

}  // namespace

// The peer is detached from its window first, so that the window's last messages find no peer.
void TestWindowPeer::Destroy() {
  destroyed++;
  // Copied because `delete this` ends the member before DestroyWindow needs it. The pin is
  // released here, as the detached window's WM_NCDESTROY finds no peer.
  HWND own = window;
  UnpinValue(keepAlive);
  if (own) SetWindowLongPtrA(own, GWLP_USERDATA, 0);
  delete this;
  if (own) CallWin32([&] { return DestroyWindow(own); });
}

void TestWindowPeer::CreateNativeWindow(HWND parent, Value title, int id) {
  RegisterTestWindowClass();
  std::string text = NativeText(title);
  DWORD style = parent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW;
  // Pinned before creation, because CreateWindowExA already sends messages whose events may
  // allocate.
  if (!parent) keepAlive = PinValue(boundInstance);
  // For a child the menu argument is its id; for a top-level window it is a menu handle, so id
  // stays 0 there.
  window = CreateWindowExA(0, kTestWindowClass, text.c_str(), style, 10, 10, 200, 150, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), this);
  if (!window) {
    UnpinValue(keepAlive);
    keepAlive = 0;
  }
  // Last, so that a throw delivered here leaves no pin behind for a window that failed.
  DeliverParkedThrow();
}

Value TestWindowClass() {
  Value cls = DefineClass("test-window", CreateTestWindowPeer, GetSymbolValue(InternSymbol("obj-kernel-class")));
  for (const char* method : {"(test-window (define (print-self) \"#<test-window>\"))",
                             "(test-window (define (moved _x _y) nil))", "(test-window (define (tick) nil))",
                             "(test-window (define (poke) nil))", "(test-window (define (paint) nil))",
                             "(test-window (define (child-destroyed _id) nil))"})
    EvalText(method);
  return cls;
}

Value OpenTestWindow(Value cls, HWND parent, const char* title, int id) {
  Value object = MakeInstance(cls);
  Send(object, InternSymbol("link-object"), END);
  Send(object, InternSymbol("open"), END);
  TestWindowOf(object)->CreateNativeWindow(parent, NewStringCopy(title), id);
  return object;
}

// The cast is unchecked: the object must be of a class whose peers CreateTestWindowPeer makes.
TestWindowPeer* TestWindowOf(Value object) { return static_cast<TestWindowPeer*>(PeerOfValue(object)); }
