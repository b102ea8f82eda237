// Windows tests: the modules inited with a frame, a Kavrel library of windows that log their
// events, and access to the native windows behind them.
#include "tests/support/window_support.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/pointer_arguments.h"
#include "kernel/printer.h"
#include "kernel/reader.h"
#include "kernel/send.h"
#include "kernel/string_streams.h"
#include "kernel/symbol.h"
#include "tests/support/text_support.h"
#include "windows/event.h"

// Gives tests Kavrel windows that log their events, real keyboard and mouse input to drive them,
// and pixels to compare. WindowTest loads this library and evaluates text form by form; PaintTest
// adds the paint library and a desktop window. Input goes through SendInput into the system's
// queue, so its effects show only after the thread has pumped, which Settle does in several
// rounds. The events collect in the language variable `log` until a test takes them.
const char kWindowLibrary[] = R"(
(define log nil)
(define note-geometry nil)
(define (note . _x) (set! log (cons _x log)))
(define (take-log) (let ((_l (reverse log))) (set! log nil) _l))
(define (resolve-string _x) _x)
(define trap (new-class 'trap))
(trap (define (error-trap _kind _code _culprit _self _a _b) (note 'error _code _culprit)))
(define Error-Handler (make-instance trap))
(define win (new-class 'win obj-window))
(win (defslot name :default nil))
(win (defslot parent :default nil))
(win (defslot constructor-list :default nil))
(win (defslot handles-keys? :default nil))
(win (defslot handles-mouse? :default t))
(win (defslot can-double-click? :default t))
(win (define (print-self) (string-append "#<win " (string name) ">")))
(define window-activate (obj-window activate))
(define window-deactivate (obj-window deactivate))
(win (define (activate) (note 'activate name) (window-activate)))
(win (define (deactivate) (note 'deactivate name) (window-deactivate)))
(win (define (size-update _w _h) (if note-geometry (note 'size-update name _w _h))))
(win (define (position-update _x _y) (if note-geometry (note 'position-update name _x _y))))
(win (define (title-update _old) (note 'title-update name _old)))
(win (define (show-event) (note 'show name)))
(win (define (hide-event) (note 'hide name)))
(win (define (expose) (note 'expose name)))
(win (define (deexpose) (note 'deexpose name)))
(win (define (activate-focus) (note 'focus name)))
(win (define (deactivate-focus) (note 'unfocus name)))
(win (define (destroy) (note 'destroy name) (destroy-c)))
(win (define (close-box-select) (note 'close-box name)))
(win (define (grow-rect-limits) nil))
(win (define (window-paint) ()))
(win (define (activate-cursor _x _y) nil))
(win (define (enter-mouse) nil))
(win (define (exit-mouse) nil))
(win (define (mouse-move-system _x _y) nil))
(win (define (mouse-drag-system _x _y) nil))
(win (define (mouse-down-system _x _y) nil))
(win (define (mouse-up-system _x _y) nil))
(win (define (right-mouse-down _x _y) nil))
(win (define (right-mouse-drag _x _y) nil))
(win (define (right-mouse-up _x _y) nil))
(win (define (ready-mouse-drag? _x _y) nil))
(win (define (get-draggable? _x _y) nil))
(win (define (start-drag _x _y) nil))
(define (symbolic-cursor _c) _c)
(define (make-object _class _name _parent _props)
  (let ((_w (make-instance _class)))
    (put! _w name _name)
    (put! _w parent _parent)
    (put! _w constructor-list (list (list :initargs _props nil)))
    (_w (link-object))
    (_w (open))
    _w))
(define (make-win _name _parent _props) (make-object win _name _parent _props))
(define desktop nil)
(define (open-desktop) (set! desktop (make-win 'desk nil '(:position (0 . 0) :size (0 . 0) :title "desk"))))
(define (doc _name _v _h)
  (make-win _name desktop (list :position (cons _v _h) :size '(150 . 100) :title (string _name)
                                :type :document :close-box? t)))
)";

// Needs kWindowLibrary first, as pw is a subclass of win, and an open desktop before `top` is
// called. Positions and sizes are vertical first: (top 'a 10 20 200 100) gives :position (10 . 20)
// and :size (100 . 200). With `failing` set, paint notes itself and then raises an error at (car
// 1), before its painter runs. take-paint-log empties the whole log, so the focus notes it leaves
// out are lost as well.
const char kPaintLibrary[] = R"(
(define red '(65535 0 0))
(define green '(0 65535 0))
(define blue '(0 0 65535))
(define white '(65535 65535 65535))
(define pw (new-class 'pw win))
(pw (defslot painter :default nil))
(pw (defslot framer :default nil))
(pw (defslot failing :default nil))
(define window-draw-frame (obj-window draw-frame))
(pw (define (paint) (note 'paint name (get-update-rect)) (if failing (car 1)) (let ((_p painter)) (if _p (_p)))))
(pw (define (edit-paint) (note 'edit-paint name)))
(pw (define (draw-frame) (note 'draw-frame name) (let ((_f framer)) (if _f (_f) (window-draw-frame)))))
(pw (define (before-paint) (note 'before-paint name)))
(pw (define (after-paint) (note 'after-paint name)))
(pw (define (copy-offscreen _r) (note 'copy-offscreen name _r)))
(define (fill _colour) (paint-rect (get-window-rect) _colour))
(define (make-pw _class _name _parent _props)
  (let ((_w (make-object _class _name _parent _props)))
    (_w (show))
    _w))
(define (view _name _parent _props) (make-pw pw _name _parent _props))
; Activation, focus and exposure change whenever another program's window on the shared display
; comes forward: the paint log leaves them out.
(define focus-notes '(activate deactivate focus unfocus expose deexpose))
(define (take-paint-log) (collect-if (lambda (_e) (not (memq (car _e) focus-notes))) (take-log) nil))
(define (top _name _v _h _width _height)
  (make-pw pw _name desktop (list :position (cons _v _h) :size (cons _height _width) :title (string _name)
                                  :type :document)))
)";

namespace {

constexpr int kDragSteps = 4;
constexpr DWORD kSizingLoopWait = 10000;  // ms for a press on a frame to start the sizing loop

// Like kvrun: each form under its own catch for toplevel.
Value EvalUnderToplevel(Value form) {
  // A throw ends this form alone, with NO_VALUE, and Run goes on to the next. The handler takes a
  // KEr_Thrower without looking at its tag.
  CatchFrame toplevel(InternSymbol("toplevel"));
  toplevel.MakeCurrent();
  try {
    return Eval(form);
  } catch (const KEr_Thrower&) {
    return NO_VALUE;
  }
}

}  // namespace

void WindowTest::SetUp() {
  KernelTest::SetUp();
  // Restart repeats this step and the next, so a change here belongs there too.
  EventLockCount = 1;
  Run(kWindowLibrary);
}

void WindowTest::TearDown() {
  EventLockCount = 0;
  KernelTest::TearDown();
}

// Each form is evaluated before the next is read, so later forms see earlier definitions: "(define
// a 1) a" gives "1". The answer is empty when the text holds no form or the last one throws, even
// if earlier forms had values.
std::string WindowTest::Run(const std::string& text) {
  TopLevelScope top;
  InputStreamString stream;
  stream.FromString(NewStringCopy(text.c_str()));
  Value last = NO_VALUE;
  for (;;) {
    Value form = ReadDatum(&stream);
    if (form == kTokenEnd) break;
    last = EvalUnderToplevel(form);
  }
  return last == NO_VALUE ? "" : PrintedText(last);
}

// `note` puts the newest entry in front and take-log reverses the list, so entries come oldest
// first. Reading empties the log.
std::string WindowTest::Log() { return Run("(take-log)"); }

ObjWindow* WindowTest::Window(const char* variable) {
  TopLevelScope top;
  return ValueToWindow(GetSymbolValue(InternSymbol(variable)));
}

void WindowTest::Pump() { Run("(process-events)"); }

// Input arrives asynchronously and handling one event may post others, so one pump is not enough:
// five rounds wait at least about 50 ms in all.
void WindowTest::Settle() {
  for (int i = 0; i < 5; i++) {
    Sleep(10);
    Pump();
  }
}

// Loads the window library alone: a test that needs kPaintLibrary or a desktop evaluates them
// again afterwards. Windows fetched before belong to the modules torn down.
void WindowTest::Restart(const std::function<void()>& change) {
  KernelTest::TearDown();
  StartModules(change);
  EventLockCount = 1;
  Run(kWindowLibrary);
}

// FillRect leaves out the right and bottom edges: {0, 0, 10, 10} fills pixels 0 to 9 each way.
void FillSolid(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

std::vector<uint32_t> DcPixels(HDC source, const RECT& r) {
  const int width = r.right - r.left, height = r.bottom - r.top;
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info = {};
  // The negative height puts the top row first, and 32-bit rows have no padding: in a rectangle
  // 200 wide, pixel (5, 2) is at index 2 * 200 + 5 = 405.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, source, r.left, r.top, SRCCOPY);
  const uint32_t* p = static_cast<const uint32_t*>(bits);
  std::vector<uint32_t> pixels(p, p + static_cast<size_t>(width) * height);
  // The top byte carries no colour and could make equal pixels differ. What remains is 0xRRGGBB,
  // the reverse of COLORREF: red is 0xFF0000 here, but RGB(255, 0, 0) is 0x0000FF.
  for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return pixels;
}

std::vector<uint32_t> ClientPixels(HWND hwnd, const RECT& r) {
  HDC window = GetDC(hwnd);
  std::vector<uint32_t> pixels = DcPixels(window, r);
  ReleaseDC(hwnd, window);
  return pixels;
}

std::vector<uint32_t> TextOutPixels(const char* face, int size, bool bold, const std::string& text, int width,
                                    int height, POINT pen) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // Made from the screen's context: a new memory context holds a monochrome bitmap, and one
  // compatible with it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  const RECT all = {0, 0, width, height};
  FillSolid(memory, all, RGB(255, 255, 255));
  LOGFONTA f = {};
  // A negative height asks for the character height; a positive one would mean the cell height,
  // with internal leading, and give smaller glyphs.
  f.lfHeight = -size;
  f.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  f.lfCharSet = DEFAULT_CHARSET;
  // The structure starts zeroed, so a name cut at 31 characters still ends in a zero.
  strncpy(f.lfFaceName, face, LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectA(&f);
  HGDIOBJ oldFont = SelectObject(memory, font);
  SetBkMode(memory, TRANSPARENT);
  // pen.y is thus the baseline of the text, not its top.
  SetTextAlign(memory, TA_BASELINE);
  TextOutA(memory, pen.x, pen.y, text.data(), static_cast<int>(text.size()));
  std::vector<uint32_t> pixels = DcPixels(memory, all);
  // GDI objects must be out of the context before they are deleted, hence the old ones go back
  // first.
  SelectObject(memory, oldFont);
  DeleteObject(font);
  SelectObject(memory, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// Nil gives no value, while a handle of size 0 gives an empty string, so a test can tell them
// apart. The lock holds the bytes in place while they are copied.
std::optional<std::string> HandleBytesOrNothing(Value handle) {
  if (handle == NIL) return std::nullopt;
  Handle h = HandleArgument(handle);
  int32_t size = GetHandleSize(h);
  if (size == 0) return std::string();
  HandleLock lock(h);
  return std::string(static_cast<const char*>(lock.Address()), static_cast<size_t>(size));
}

INPUT PointerMoveInput(HWND window, int x, int y) {
  POINT p = {x, y};
  ClientToScreen(window, &p);
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  INPUT in = {};
  in.type = INPUT_MOUSE;
  // Absolute moves divide the primary screen into 65536 steps, and rounding up makes the way back
  // land on the same pixel. At width 1920, x = 100 gives 3414, which maps back to 100.02; rounding
  // down would give 3413 and 99.99, pixel 99. The product is 64-bit because it can exceed 32 bits.
  in.mi.dx = static_cast<LONG>((static_cast<int64_t>(p.x) * 65536 + width - 1) / width);
  in.mi.dy = static_cast<LONG>((static_cast<int64_t>(p.y) * 65536 + height - 1) / height);
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  return in;
}

bool SendPointerTo(HWND window, int x, int y) {
  INPUT in = PointerMoveInput(window, x, y);
  return SendInput(1, &in, sizeof in) == 1;
}

void WindowTest::Key(WORD key, DWORD flags) {
  INPUT in = {};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = key;
  in.ki.dwFlags = flags;
  SendInput(1, &in, sizeof in);
}

void WindowTest::Press(WORD key) {
  Key(key, 0);
  Key(key, KEYEVENTF_KEYUP);
  Settle();
}

void WindowTest::Control(WORD key) {
  Key(VK_CONTROL, 0);
  // Press settles before it returns, so the key is handled while Control is still down.
  Press(key);
  Key(VK_CONTROL, KEYEVENTF_KEYUP);
  Settle();
}

void WindowTest::Type(const std::string& text) {
  for (char c : text) {
    INPUT in[2] = {};
    for (INPUT& i : in) {
      i.type = INPUT_KEYBOARD;
      // With KEYEVENTF_UNICODE this field is the character itself, whatever the keyboard layout.
      // The cast through uint8_t stops sign extension: byte 0xE9 gives 0x00E9, not 0xFFE9.
      i.ki.wScan = static_cast<WORD>(static_cast<uint8_t>(c));
      i.ki.dwFlags = KEYEVENTF_UNICODE;
    }
    in[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
  }
  Settle();
}

bool SendMouseButton(DWORD flags) {
  INPUT in = {};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  return SendInput(1, &in, sizeof in) == 1;
}

// A count of 2 makes down, up, down, up in a single call, so no other input comes between them.
// The clicks fall where the pointer is, so move it first.
bool SendLeftClicks(int count) {
  std::vector<INPUT> in(2 * count);
  for (size_t i = 0; i < in.size(); i++) {
    in[i].type = INPUT_MOUSE;
    in[i].mi.dwFlags = i % 2 ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN;
  }
  return SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT)) == in.size();
}

void WindowTest::DragCorner(HWND window, int dx, int dy) {
  RECT frame;
  GetWindowRect(window, &frame);
  // The rectangle's right and bottom lie just outside the window; 2 less is on the sizing corner.
  // SendPointerTo takes client coordinates, hence the conversion.
  POINT corner = {frame.right - 2, frame.bottom - 2};
  ScreenToClient(window, &corner);
  const DWORD pumping = GetCurrentThreadId();
  std::atomic<bool> released{false};
  // Windows runs sizing in a modal loop that holds the pumping thread until the button is
  // released, so another thread has to send the input.
  std::thread person([&] {
    SendPointerTo(window, corner.x, corner.y);
    SendMouseButton(MOUSEEVENTF_LEFTDOWN);
    // The loop drops what arrived before it started: the moves wait for it.
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    // After the time limit the drag goes on regardless, so the button is still released. The
    // unsigned difference stays right when the tick count wraps.
    for (DWORD start = GetTickCount(); GetTickCount() - start < kSizingLoopWait; Sleep(10))
      if (GetGUIThreadInfo(pumping, &info) && (info.flags & GUI_INMOVESIZE)) break;
    for (int step = 1; step <= kDragSteps; ++step) {
      // Multiplying before dividing makes the last step exact: dx = 10 moves by 2, 5, 7 and 10.
      // Client coordinates stay valid throughout, as dragging this corner leaves the top left in
      // place.
      SendPointerTo(window, corner.x + dx * step / kDragSteps, corner.y + dy * step / kDragSteps);
      Sleep(20);
    }
    SendMouseButton(MOUSEEVENTF_LEFTUP);
    released = true;
  });
  while (!released) Settle();
  // `released` is set once the button-up is sent, so this wait is short; the last Settle handles
  // what the release set off.
  person.join();
  Settle();
}

RECT ClientRectIn(HWND window, HWND other) {
  RECT r;
  GetClientRect(window, &r);
  // A RECT is mapped as its two corner points; a null `other` gives screen coordinates.
  MapWindowPoints(window, other, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void PaintTest::SetUp() {
  WindowTest::SetUp();
  Run(kPaintLibrary);
  Run("(open-desktop)");
}

// Pumps first, so that paints still pending are in the log it takes.
std::string PaintTest::Repaint() {
  Pump();
  return Run("(take-paint-log)");
}

// Red reads as "255 0 0". A point outside the clipping region gives CLR_INVALID, which also reads
// as "255 255 255", so keep x and y within the visible client area.
std::string PaintTest::Pixel(HWND hwnd, int x, int y) {
  HDC dc = GetDC(hwnd);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  return std::to_string(GetRValue(c)) + " " + std::to_string(GetGValue(c)) + " " + std::to_string(GetBValue(c));
}
