// The program's frame window and its MDI client: the frame made from the settings block once no
// other instance takes the command line, the frame's and the client's window procedures, and the
// application's activation.
#include "windows/frame_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <string>

#include "kernel/alert.h"
#include "kernel/callback_guard.h"
#include "kernel/exceptions.h"
#include "kernel/module.h"
#include "kernel/program.h"
#include "kernel/session_end.h"
#include "kernel/start_failure.h"
#include "kernel/value.h"
#include "storage/settings.h"
#include "windows/appl.h"
#include "windows/dde_server.h"
#include "windows/deferred_input.h"
#include "windows/event.h"
#include "windows/input_hooks.h"
#include "windows/single_instance.h"
#include "windows/window.h"
#include "windows/window_procs.h"

HWND FrameWindow = nullptr;
HWND MdiClient = nullptr;
uint8_t BlackDesktop = 0;

namespace {

constexpr char kFrameClass[] = "FrameWClass";
constexpr UINT kMdiClientId = 30000;
constexpr int16_t kMenuBarHeight = 20;
constexpr UINT_PTR kMdiClientSubclass = 1;
constexpr UINT kAppendItem = 0xFFFF;  // InsertMenu position: after the last item

// The language's memory exists: the events of the application may be sent.
bool LanguageRunning() { return NodeSpaceBase != nullptr; }

void (*endWithTheSession)() = nullptr;

bool EraseDesktop(HWND client, HDC dc) {
  HBRUSH brush;
  if (BlackDesktop) {
    brush = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  } else if (SystemWindow && SystemWindow->visibility.Shown()) {
    RGBColor c = SystemWindow->appearance.Background();
    brush = CreateSolidBrush(RGB(c.red >> 8, c.green >> 8, c.blue >> 8));
  } else {
    return false;
  }
  RECT r;
  GetClientRect(client, &r);
  int mode = SetROP2(dc, R2_COPYPEN);
  FillRect(dc, &r, brush);
  SetROP2(dc, mode);
  if (!BlackDesktop) DeleteObject(brush);
  return true;
}

// The client stands for the desktop window: the desktop's own window is hidden, and its
// background and clicks are the client's.
LRESULT MdiClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (ShuttingDown && message != WM_NCDESTROY) return DefSubclassProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_SIZE: {
      LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
      if (wParam != SIZE_MINIMIZED) FitSystemWindow();
      return result;
    }
    case WM_ERASEBKGND:
      if (EraseDesktop(hwnd, reinterpret_cast<HDC>(wParam))) return 0;
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      return CommonWindowProc(DefSubclassProc, hwnd, message, wParam, lParam);
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, GuardedCallback<MdiClientProc>, kMdiClientSubclass);
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

DWORD mdiClientError = 0;  // the system's error when the MDI client could not be made

void CreateMdiClient(HWND frame) {
  CLIENTCREATESTRUCT client = {nullptr, kMdiClientId};
  MdiClient = CreateWindowExA(0, "MDICLIENT", nullptr,
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | MDIS_ALLCHILDSTYLES, 0, 0,
                              0, 0, frame, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kMdiClientId)),
                              ProgramInstance, &client);
  mdiClientError = MdiClient ? 0 : GetLastError();
  if (MdiClient) SetWindowSubclass(MdiClient, GuardedCallback<MdiClientProc>, kMdiClientSubclass, 0);
}

bool OwnedBy(HWND window, HWND frame) {
  for (HWND owner = GetWindow(window, GW_OWNER); owner; owner = GetWindow(owner, GW_OWNER))
    if (owner == frame) return true;
  return false;
}

// A frame that a modal dialog (an alert, a file dialog) disabled is still activated when it is
// restored from minimised, by a second instance coming forward or a DDE command: the dialog, the
// frontmost enabled window the frame owns, takes the activation back, and with it the keyboard.
void KeepKeyboardWithModalDialog(HWND frame) {
  if (IsWindowEnabled(frame)) return;
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!IsWindowVisible(w) || !IsWindowEnabled(w) || !OwnedBy(w, frame)) continue;
    SetActiveWindow(w);
    return;
  }
}

// Answers false when the application's do-quit refuses (answers no-value); a modal window is
// closed first.
bool ApplicationAgreesToQuit() {
  if (SystemWindow && SystemWindow->links.ModalWindow()) SystemWindow->links.ModalWindow()->Close();
  return SendEvent(ROOT_CLASS, eventSelectors.doQuit, END) != NO_VALUE;
}

void LimitFrameSize(HWND frame, MINMAXINFO* info) {
  Value limits = SendEvent(ValueOfPeer(SystemWindow), eventSelectors.growRectLimits, END);
  if (limits == NIL || limits == NO_VALUE) return;
  Rect r = ValueToRect(limits);
  RECT window, client;
  GetWindowRect(frame, &window);
  GetClientRect(frame, &client);
  info->ptMinTrackSize = POINT{r.left + (window.right - window.left) - client.right,
                               r.top + (window.bottom - window.top) - client.bottom};
}

// From the exit hooks on, the frame only keeps the window globals true.
LRESULT FrameWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (ShuttingDown && message != WM_DESTROY) return DefFrameProcA(hwnd, MdiClient, message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      CreateMdiClient(hwnd);
      break;
    case WM_DESTROY:
      SystemWindow = nullptr;
      MdiClient = nullptr;
      FrameWindow = DialogOwner = nullptr;
      PostQuitMessage(0);
      break;
    case WM_MOVE:
      if (SystemWindow) SystemWindow->Moved();
      break;
    case WM_ACTIVATE: {
      const bool active = LOWORD(wParam) != WA_INACTIVE;
      if (LanguageRunning()) SetApplicationActive(active);
      LRESULT result = DefFrameProcA(hwnd, MdiClient, message, wParam, lParam);
      if (active) KeepKeyboardWithModalDialog(hwnd);
      return result;
    }
    case WM_CLOSE:
      if (LanguageRunning() && !ApplicationAgreesToQuit()) return 1;
      break;
    // The application agrees when its do-quit answers something else than no-value, or quits (the
    // runtime's own does). That quit is taken back: delivered at once, it would end the program
    // while Windows goes on to the end of the session, which ends the program in order all the same.
    case WM_QUERYENDSESSION: {
      if (!LanguageRunning()) return TRUE;
      SessionEndScope ending;  // no alert waits for the user while Windows waits for the answer
      CloseAlertsForSessionEnd();
      SetSessionEndAgreed(ApplicationAgreesToQuit() || TakeParkedQuit());
      return SessionEndAgreed();
    }
    case WM_ENDSESSION: {
      if (!SessionEndAgreed()) break;
      SetSessionEndAgreed(false);
      if (!wParam) return 0;  // another program refused: the session goes on, and so does this one
      SessionEndScope ending;
      if (endWithTheSession) endWithTheSession();
      DestroyWindow(hwnd);
      return 0;
    }
    case WM_ERASEBKGND:
      return 0;
    case WM_GETMINMAXINFO:
      if (SystemWindow) LimitFrameSize(hwnd, reinterpret_cast<MINMAXINFO*>(lParam));
      break;
    case WM_COMMAND:
      if (DoMenuCommand(LOWORD(wParam))) return 0;
      break;
    case WM_INITMENUPOPUP:
      if (!HIWORD(lParam)) UpdateMenuBeforePopup(reinterpret_cast<HMENU>(wParam));
      break;
    case kMouseRecheckMessage:
      if (DeferInputWhileBlocked(hwnd, message, wParam, lParam)) return 0;
      if (SystemWindow) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(SystemWindow->nativeWindow.Hwnd(), &p);
        DispatchMouseMove(SetPt(p.x, p.y), true);
        return 0;
      }
      break;
    default:
      if (OnDocumentMessage(hwnd, message, wParam, lParam)) return TRUE;
  }
  return DefFrameProcA(hwnd, MdiClient, message, wParam, lParam);
}

void AddEmptyMenuBar() {
  HMENU bar = CreateMenu();
  InsertMenuA(bar, kAppendItem, MF_BYPOSITION, 0, "");
  CallWin32([&] { return SetMenu(FrameWindow, bar); });
}

// Holds this instance's turn until it has handed over or made its frame. Answers true when the frame
// is made; false when it handed over, or with `failure` naming what could not be made.
bool MakeFrameInTurn(std::string* failure) {
  SetSessionEndAgreed(false);
  const PrefSettingsBlock& settings = PrefSettings;
  char title[sizeof settings.title];
  memcpy(title, settings.title, sizeof title);
  title[sizeof title - 1] = 0;
  uint8_t flags = settings.frameFlags;
  int32_t width = settings.frameWidth, height = settings.frameHeight;
  if (flags & kFrameBlackDesktop) BlackDesktop = 1;
  int32_t screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
  bool fullScreen = (flags & kFrameBorderless) && !(screenWidth > width && screenHeight > height);
  if (!fullScreen) {
    width += 2 * GetSystemMetrics(SM_CXFRAME);
    height += GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
  }
  InstanceTurn turn(kFrameClass, title);
  if (HandOverToFirstInstance(kFrameClass, title, ProgramCommandLine)) return false;
  int32_t x = std::max(0, (screenWidth - width) / 2), y = std::max(0, (screenHeight - height) / 2);
  DWORD style = fullScreen ? WS_CLIPCHILDREN : WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  DWORD error = 0;
  HWND frame = CallWin32([&] {
    HWND made = CreateWindowExA(0, kFrameClass, title, style, x, y, width, height, nullptr, nullptr, ProgramInstance,
                                nullptr);
    error = made ? 0 : GetLastError();
    return made;
  });
  if (!frame) {
    *failure = "the frame window cannot be made: " + SystemErrorText(error);
    return false;
  }
  FrameWindow = DialogOwner = frame;
  if (!MdiClient) {
    DestroyFrameWindow();
    *failure = "the frame's MDI client cannot be made: " + SystemErrorText(mdiClientError);
    return false;
  }
  if (fullScreen) SetWindowLongA(FrameWindow, GWL_STYLE, GetWindowLongA(FrameWindow, GWL_STYLE) & ~WS_CAPTION);
  bool maximised = (flags & kFrameMaximised) || !(screenWidth > width && screenHeight > height);
  CallWin32([&] { return ShowWindow(FrameWindow, maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL); });
  if (flags & kFrameTopmost)
    CallWin32([&] { return SetWindowPos(FrameWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); });
  if (flags & kFrameMenuBar) AddEmptyMenuBar();
  DragAcceptFiles(FrameWindow, TRUE);
  return true;
}

}  // namespace

void RegisterFrameClass() {
  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = GuardedCallback<FrameWindowProc>;
  wc.hInstance = ProgramInstance;
  wc.hIcon = LoadIconA(ProgramInstance, "IDDF_KAVREL");
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BACKGROUND + 1));
  wc.lpszClassName = kFrameClass;
  if (RegisterClassA(&wc)) return;
  ShowStartFailure("the frame window's class cannot be registered: " + SystemErrorText(GetLastError()));
  throw KEr_Quit();
}

bool CreateFrameWindow() {
  std::string failure;
  if (MakeFrameInTurn(&failure)) return true;
  if (!failure.empty()) ShowStartFailure(failure);  // after the turn: the alert holds up no other start
  return false;
}

void UnregisterFrameClass() { UnregisterClassA(kFrameClass, ProgramInstance); }

void SetSessionEnd(void (*end)()) { endWithTheSession = end; }

void DestroyFrameLeftAtExit() {
  DestroyFrameWindow();
  UnregisterFrameClass();
}

void DestroyFrameWindow() {
  if (!FrameWindow) return;
  HWND frame = FrameWindow;
  CallWin32([&] { return DestroyWindow(frame); });
  FrameWindow = DialogOwner = MdiClient = nullptr;
  MSG quit;
  PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

int16_t GetMenuBarHeight() { return FrameWindow && GetMenu(FrameWindow) ? kMenuBarHeight : 0; }

void FitSystemWindow() {
  ObjWindow* desktop = SystemWindow;
  if (!desktop || !MdiClient || !desktop->nativeWindow.Hwnd()) return;
  int32_t menuBar = GetMenuBarHeight();
  RECT r;
  GetClientRect(MdiClient, &r);
  desktop->rect = MakeRect(r.left, r.top, r.right, r.bottom + menuBar);
  desktop->rects.FollowPortRect(desktop->rect);
  HWND hwnd = desktop->nativeWindow.Hwnd();
  CallWin32([&] { return MoveWindow(hwnd, r.left, r.top - menuBar, r.right - r.left, r.bottom - r.top + menuBar, TRUE); });
  if (SystemWindow == desktop) desktop->Resized();
}

// Another program took the front or gave it back: what the modules and the front window are told
// is a step of its own, as suspend and resume are.
void SetApplicationActive(bool active) {
  if (!SystemWindow) return;
  WindowRef front(SystemWindow->FrontWindow());
  if (active) {
    SendAsOwnStep(BroadcastActivate);
    SendResume();
    SendAsOwnStep([&front] {
      if (ObjWindow* w = front.Get()) w->AppResumed();
    });
  } else {
    SendSuspend();
    SendAsOwnStep([&front] {
      if (ObjWindow* w = front.Get()) w->AppSuspended();
    });
    SendAsOwnStep(BroadcastDeactivate);
  }
}

bool IsFrameMaximized() {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(FrameWindow, &placement);
  return placement.showCmd == SW_SHOWMAXIMIZED;
}
