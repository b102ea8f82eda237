// The window procedures of views: Win32 messages become events of the view's object, presses go
// to the mouse dispatch, and the desktop window's children follow the native z-order.
#include "windows/window_procs.h"

#include "graphics/rect.h"
#include "kernel/callback_guard.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/program.h"
#include "kernel/send.h"
#include "windows/deferred_input.h"
#include "windows/event.h"
#include "windows/frame_window.h"
#include "windows/input_hooks.h"
#include "windows/keyboard.h"
#include "windows/window.h"

uint8_t ShuttingDown = 0;

namespace {

constexpr int kSinglePress = 2;
constexpr int kDoublePress = 3;
constexpr LPARAM kRepeatBit = 1 << 30;

POINT PointOf(LPARAM lParam) {
  return POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
}

// A point of a native window's client area in a window's coordinates; `from` null is the screen.
Point MapFromHwnd(HWND from, const ObjWindow* to, POINT p) {
  MapWindowPoints(from, to->nativeWindow.Hwnd(), &p, 1);
  return SetPt(p.x, p.y);
}

void OnSize(ObjWindow* view, HWND hwnd) {
  GetClientRect(hwnd, &view->rect);
  view->rects.FollowPortRect(view->rect);
  WindowRef self(view);
  view->PortResized();
  if (self.Get()) view->Resized();
}

void OnPaint(ObjWindow* view, HWND hwnd) {
  if (view->IsDesktopChild()) return view->DoUpdate();
  PAINTSTRUCT paint;
  BeginPaint(hwnd, &paint);
  EndPaint(hwnd, &paint);
}

void OnGetMinMaxInfo(ObjWindow* view, HWND hwnd, MINMAXINFO* info) {
  RECT window, client;
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  int16_t dw = static_cast<int16_t>((window.right - window.left) - (client.right - client.left));
  int16_t dh = static_cast<int16_t>((window.bottom - window.top) - (client.bottom - client.top));
  Value limits = SendEvent(ValueOfPeer(view), eventSelectors.growRectLimits, END);
  if (limits == NIL || limits == NO_VALUE) return;
  Rect r = ValueToRect(limits);
  info->ptMinTrackSize = POINT{r.left + dw, r.top + dh};
  info->ptMaxTrackSize = POINT{r.right + dw, r.bottom + dh};
}

// A window that keeps to the desktop keeps its caption between the workspace's top and bottom;
// a plain window brought to the top stays behind the floating windows.
void OnWindowPosChanging(ObjWindow* view, WINDOWPOS* pos) {
  if (view->IsDesktopChild() && !(pos->flags & SWP_NOMOVE) &&
      IsTrue(GetSymbolValueIn(ValueOfPeer(view), eventSelectors.keepOnDesktop))) {
    Rect workspace = ValueToRect(Send(ValueOfPeer(SystemWindow), eventSelectors.getWorkspace, END));
    int32_t menuBar = GetMenuBarHeight();
    int32_t top = view->GetStructureRect().top;
    if (pos->y + menuBar > workspace.bottom + top) pos->y = workspace.bottom + top - menuBar;
    if (pos->y + menuBar < workspace.top) pos->y = workspace.top - menuBar;
  }
  ObjWindow* parent = view->links.Parent();
  if (view->modes.Floating() || !parent || parent->links.ModalWindow() == view) return;
  if (parent == SystemWindow) RebuildWindowOrder();
  ObjWindow* windoid = parent->LastWindoid();
  if (windoid && !(pos->flags & SWP_NOZORDER) && pos->hwndInsertAfter == HWND_TOP)
    pos->hwndInsertAfter = windoid->nativeWindow.Hwnd();
}

// The system deactivates a window when another window, often another program's, takes the front,
// inside whatever Win32 call the program is making: deactivate is a step of its own.
LRESULT OnNcActivate(WNDPROC defaultProc, ObjWindow* view, HWND hwnd, WPARAM wParam, LPARAM lParam) {
  LRESULT result = defaultProc(hwnd, WM_NCACTIVATE, wParam, lParam);
  if (!view->IsDesktopChild()) return result;
  if (wParam)
    PostMessageA(hwnd, kRebuildOrderMessage, wParam, lParam);
  else if (!view->modes.Floating() && ActivationAllowed)
    SendAsOwnStep([view] { DeactivateTree(view); });
  return result;
}

// The activation was posted: once another window has become active meanwhile (another program's
// alert), activating the tree would set the focus in it and bring the frame back in front. The
// message is taken wherever the program polls, a computation that lets events in among them, so
// activate is a step of its own.
void OnRebuildOrder(ObjWindow* view) {
  RebuildWindowOrder();
  if (view->modes.Floating() || !ActivationAllowed || !SystemWindow || GetActiveWindow() != FrameWindow) return;
  if (view == SystemWindow->FrontWindow()) SendAsOwnStep([view] { ActivateTree(view); });
}

// A press in a caption: Windows gives the point on the screen. True when the answer takes it.
bool OnCaptionPress(ObjWindow* view, Value selector, LPARAM lParam) {
  Point p = MapFromHwnd(nullptr, view, PointOf(lParam));
  Value answer = SendEvent(ValueOfPeer(view), selector, MakeFixnum(p.h), MakeFixnum(p.v), END);
  return answer != NIL;
}

// Answers true when the press was handled here, false when it goes to the default procedure.
bool OnPress(HWND hwnd, UINT message, LPARAM lParam) {
  if (InMouseDown() || !SystemWindow) return false;
  POINT p = PointOf(lParam);
  ObjWindow* target = CaptureView;
  if (!target) {
    Point desktop = MapFromHwnd(hwnd, SystemWindow, p);
    target = SystemWindow->FindViewAt(desktop.h, desktop.v);
    if (!target) target = SystemWindow;
  }
  WindowRef targetRef(target);
  if (ObjWindow* modal = SystemWindow->links.ModalWindow(); modal && target->links.TopWindow() != modal) {
    Point inModal = MapFromHwnd(hwnd, modal, p);
    Value answer = SendEvent(ValueOfPeer(modal), eventSelectors.outOfModal, MakeFixnum(inModal.h), MakeFixnum(inModal.v), END);
    if (answer != NIL) return true;
    if (!(target = targetRef.Get())) return true;
  }
  if (target == SystemWindow) return false;
  if (!target->IsObjMovie()) SetCapture(target->links.TopWindow()->nativeWindow.Hwnd());
  Point inTarget = MapFromHwnd(hwnd, target, p);
  bool right = message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK;
  int kind = message == WM_LBUTTONDBLCLK ? kDoublePress : kSinglePress;
  DispatchMouseDown(target, inTarget.h, inTarget.v, GetTickCount(), kind, right, false);
  return true;
}

void OnMouseMove(HWND hwnd, POINT p, bool recheck) {
  if (SystemWindow) DispatchMouseMove(MapFromHwnd(hwnd, SystemWindow, p), recheck);
}

void OnControlCommand(HWND control) {
  ObjWindow* view = GetHwndWindow(control);
  if (!view) return;
  EndMousePress();
  BroadcastBeforeCommand();
  SendEvent(ValueOfPeer(view), eventSelectors.select, NIL, END);
}

LRESULT DesktopWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCDESTROY) NativeWindowGone(hwnd);
  if (ShuttingDown) return DefMDIChildProcA(hwnd, message, wParam, lParam);
  return CommonWindowProc(DefMDIChildProcA, hwnd, message, wParam, lParam);
}

// Child views take the plain default procedure, top-level windows the MDI child's; a window not
// yet tied to its view is told by its native parent.
LRESULT ViewWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ObjWindow* view = GetHwndWindow(hwnd);
  bool child = view ? !view->IsDesktopChild() : GetParent(hwnd) != MdiClient;
  WNDPROC defaultProc = child ? DefWindowProcA : DefMDIChildProcA;
  if (message == WM_NCDESTROY) NativeWindowGone(hwnd);
  if (ShuttingDown) return defaultProc(hwnd, message, wParam, lParam);
  return CommonWindowProc(defaultProc, hwnd, message, wParam, lParam);
}

}  // namespace

void RegisterViewClass(const char* name, WNDPROC procedure) {
  WNDCLASSA wc = {};
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = procedure;
  wc.hInstance = ProgramInstance;
  wc.hIcon = LoadIconA(ProgramInstance, "IDDF_KAVREL");
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

// The native window went: a DC of it still drawn into is given back, its tie to the view, the
// view's handle and the keep-alive pin of a top-level window go with it, and a top-level window
// leaves the desktop's children.
void NativeWindowGone(HWND hwnd) {
  ReleaseDCOfWindow(hwnd);
  ObjWindow* view = GetHwndWindow(hwnd);
  if (!view) return;
  RemoveHwndWindow(hwnd);
  view->nativeWindow.Detach();
  if (view->IsDesktopChild()) view->UnlinkChild();
}

void RegisterViewClasses() {
  RegisterViewClass(kDesktopWindowClass, GuardedCallback<DesktopWindowProc>);
  RegisterViewClass(kViewWindowClass, GuardedCallback<ViewWindowProc>);
}

LRESULT CommonWindowProc(WNDPROC defaultProc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ObjWindow* view = GetHwndWindow(hwnd);
  if (!view && hwnd == MdiClient) view = SystemWindow;
  if (!view) return defaultProc(hwnd, message, wParam, lParam);
  if (DeferInputWhileBlocked(hwnd, message, wParam, lParam)) return 0;
  switch (message) {
    case WM_DESTROY:
      if (view != SystemWindow) SendEvent(ValueOfPeer(view), eventSelectors.destroy, END);
      break;
    case WM_MOVE:
      view->Moved();
      break;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) OnSize(view, hwnd);
      break;
    case WM_PAINT:
      OnPaint(view, hwnd);
      return 0;
    case WM_CLOSE:
      SendEvent(ValueOfPeer(view), eventSelectors.closeBoxSelect, END);
      return 1;
    case WM_ERASEBKGND:
      return 0;
    case WM_CHILDACTIVATE:
      if (view->modes.Floating()) return 0;
      break;
    case WM_GETMINMAXINFO:
      OnGetMinMaxInfo(view, hwnd, reinterpret_cast<MINMAXINFO*>(lParam));
      break;
    case WM_WINDOWPOSCHANGING:
      OnWindowPosChanging(view, reinterpret_cast<WINDOWPOS*>(lParam));
      break;
    case WM_WINDOWPOSCHANGED:
      if (view->IsDesktopChild()) RebuildWindowOrder();
      break;
    case WM_NCACTIVATE:
      return OnNcActivate(defaultProc, view, hwnd, wParam, lParam);
    case kRebuildOrderMessage:
      OnRebuildOrder(view);
      return 0;
    case WM_NCLBUTTONDOWN:
      if (wParam == HTCAPTION && IsKeyHeld(VK_MENU) && OnCaptionPress(view, eventSelectors.altMouseReposition, lParam))
        return 0;
      break;
    case WM_NCRBUTTONDOWN:
      if (wParam == HTCAPTION && OnCaptionPress(view, eventSelectors.rightMouseReposition, lParam)) return 0;
      break;
    case WM_KEYDOWN:
      if ((wParam == VK_SHIFT || wParam == VK_CONTROL) && !(lParam & kRepeatBit)) RequestMouseRecheck(hwnd);
      break;
    case WM_KEYUP:
      if (wParam == VK_SHIFT || wParam == VK_CONTROL) RequestMouseRecheck(hwnd);
      break;
    case WM_SYSKEYDOWN:
      if (wParam == VK_MENU && !(lParam & kRepeatBit)) RequestMouseRecheck(hwnd);
      if (BlockAltKey) return 0;
      break;
    case WM_SYSKEYUP:
      if (wParam == VK_MENU) RequestMouseRecheck(hwnd);
      break;
    case WM_CHAR:
      if (FocusView && static_cast<int16_t>(wParam) >= ' ')
        SendEvent(ValueOfPeer(FocusView), eventSelectors.keyDown, MakeFixnum(static_cast<int16_t>(wParam)), END);
      break;
    case WM_COMMAND:
      if (lParam) OnControlCommand(reinterpret_cast<HWND>(lParam));
      break;
    case WM_HSCROLL:
      HandleHScroll(view, LOWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_VSCROLL:
      HandleVScroll(view, LOWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_MOUSEWHEEL:
      SendScrollWindow(view, 0, -static_cast<int16_t>(HIWORD(wParam)));
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(hwnd, PointOf(lParam), false);
      return 0;
    case kMouseRecheckMessage: {
      POINT p;
      GetCursorPos(&p);
      ScreenToClient(hwnd, &p);
      OnMouseMove(hwnd, p, true);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      if (OnPress(hwnd, message, lParam)) return 0;
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (MdiClient && SystemWindow) DispatchMouseUp(MapFromHwnd(hwnd, SystemWindow, PointOf(lParam)));
      break;
  }
  return defaultProc(hwnd, message, wParam, lParam);
}

// Windows that left the MDI children (closed meanwhile) lose their links as well as their place.
void RebuildWindowOrder() {
  if (!SystemWindow || !MdiClient) return;
  SystemWindow->links.EmptyChildList();
  for (HWND h = GetWindow(MdiClient, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    ObjWindow* view = GetHwndWindow(h);
    if (!view || view == SystemWindow || view->links.Parent() != SystemWindow) continue;
    SystemWindow->links.AppendChild(view);
  }
}
