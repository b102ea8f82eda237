// Printing on the Windows printer: the print and page-setup dialogs, the document and page calls,
// the mapping of points onto the printer, with-printer, the header protocol and the primitives.
#include "windows/printing.h"

#include <cderr.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "graphics/capture.h"
#include "graphics/image_convert.h"
#include "graphics/transparent_draw.h"
#include "kernel/callback_guard.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/heap.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/program.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "kernel/system_library.h"
#include "windows/event.h"
#include "windows/frame_window.h"
#include "windows/update_pipeline.h"
#include "windows/window.h"
#include "windows/window_methods.h"

namespace {

constexpr int32_t kPointsPerInch = 72;
constexpr int32_t kThousandthsPerInch = 1000;
constexpr int32_t kHalfInch = 500;  // the default margins, in thousandths of an inch
constexpr Rect kDefaultPrintRect = {0, 0, 576, 731};
constexpr Point kDefaultPaperSize = {612, 792};
constexpr size_t kDocumentNameLength = 31;
constexpr int kTitleLength = 255;
constexpr int16_t kLandscape = 2;
constexpr int16_t kLandscapeAlias = 4;  // stored as landscape

struct PrintingSymbols {
  Value printError, initHeader, getHeadersSize, printHeader, printFooter;
} symbols;

// Answers the language function's value, or no-value when the application defines none.
template <typename... Args>
Value CallIfDefined(Value symbol, Args... args) {
  if (GetSymbolValue(symbol) == NO_VALUE) return NO_VALUE;
  return CallFunction(symbol, args..., END);
}

Point HeightsOf(Value pair) {
  if (!IsPair(pair)) return Point{0, 0};
  return Point{ValueToLong(Car(pair)), ValueToLong(Cdr(pair))};
}

// Locks the DEVMODE of a record for the life of the scope; null when there is none.
class DevModeLock {
 public:
  explicit DevModeLock(HGLOBAL handle)
      : handle_(handle), mode_(handle ? static_cast<DEVMODEA*>(GlobalLock(handle)) : nullptr) {}
  ~DevModeLock() {
    if (mode_) GlobalUnlock(handle_);
  }
  DevModeLock(const DevModeLock&) = delete;
  DevModeLock& operator=(const DevModeLock&) = delete;
  DEVMODEA* operator->() const { return mode_; }
  explicit operator bool() const { return mode_ != nullptr; }

 private:
  HGLOBAL handle_;
  DEVMODEA* mode_;
};

// Sets a job up for a question asked outside a job, and ends it again after.
class QuestionSetup {
 public:
  explicit QuestionSetup(PrinterState& printer) : printer_(printer), made_(!printer.IsSetUp()) {
    if (made_) printer_.SetUpPrinter();
  }
  ~QuestionSetup() {
    if (made_) printer_.EndPrinting(0);
  }
  QuestionSetup(const QuestionSetup&) = delete;
  QuestionSetup& operator=(const QuestionSetup&) = delete;

 private:
  PrinterState& printer_;
  bool made_;
};

// Whether the system names a default printer (true when it cannot tell).
bool DefaultPrinterNamed() {
  // winspool.h is not included: its SetPort macro would rename the port operation of that name.
  using GetDefaultPrinter = BOOL(WINAPI*)(LPSTR name, LPDWORD length);
  auto getDefault = SystemLibraryFunction<GetDefaultPrinter>("winspool.drv", "GetDefaultPrinterA");
  DWORD length = 0;
  return !getDefault || getDefault(nullptr, &length) || GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

// The code of a failed dialog. Without a printer Wine's dialogs show a box and then report
// nothing, as for a cancel: the code is then the missing default printer, as Windows reports it.
DWORD DialogError() {
  DWORD code = CommDlgExtendedError();
  return code == 0 && !DefaultPrinterNamed() ? PDERR_NODEFAULTPRN : code;
}

}  // namespace

// --- the header protocol ---

Rect InitPrintHeader(const Rect& page) {
  Value body = CallIfDefined(symbols.initHeader, RectToValue(page));
  return body == NO_VALUE ? page : ValueToRect(body);
}

Point GetHeadersSize(int32_t page) { return HeightsOf(CallIfDefined(symbols.getHeadersSize, MakeFixnum(page))); }

Point PrintHeader(int32_t page) { return HeightsOf(CallIfDefined(symbols.printHeader, MakeFixnum(page))); }

void PrintFooter(int32_t page, ObjWindow* window) {
  CallIfDefined(symbols.printFooter, MakeFixnum(page), ValueOfPeer(window));
}

PrintedPages::PrintedPages(Value range, int32_t last) : to(last) {
  if (IsPair(range)) {
    from = ValueToLong(Car(range));
    to = ValueToLong(Cdr(range));
  }
}

Point PrintedPages::Header(int32_t page) {
  if (page < from || page > to) return GetHeadersSize(page);
  if (printedAny_ && !Printer.NextPage()) {
    failed = true;
    return Point{0, 0};
  }
  printedAny_ = true;
  return PrintHeader(page);
}

// --- the printer state ---

void PrinterState::RecordError(int32_t error) {
  if (error != 0) SetSymbolValue(symbols.printError, LongToValue(error));
}

int32_t PrinterState::ToPoints(int32_t thousandths) const {
  int64_t points = static_cast<int64_t>(thousandths) * kPointsPerInch / kThousandthsPerInch;
  DevModeLock mode(pageSetupRecord_.hDevMode);
  if (mode && (mode->dmFields & DM_SCALE) && mode->dmScale > 0)
    points = std::llround(static_cast<double>(points * 100 / mode->dmScale) * scale_);
  return static_cast<int32_t>(points);
}

std::string PrinterState::DocumentName(const std::string& title) {
  size_t slash = title.rfind('\\');
  std::string name = slash == std::string::npos ? title : title.substr(slash + 1);
  if (name.size() > kDocumentNameLength) name = name.substr(name.size() - kDocumentNameLength);
  return name;
}

void PrinterState::SetUpPrinter() {
  SetSymbolValue(symbols.printError, MakeFixnum(0));
  if (!recordsMade_) {
    recordsMade_ = true;
    pageSetupRecord_ = {};
    pageSetupRecord_.lStructSize = sizeof pageSetupRecord_;
    pageSetupRecord_.hwndOwner = FrameWindow;
    pageSetupRecord_.Flags = PSD_RETURNDEFAULT | PSD_INTHOUSANDTHSOFINCHES | PSD_MARGINS;
    pageSetupRecord_.hInstance = ProgramInstance;
    pageSetupRecord_.rtMargin = {kHalfInch, kHalfInch, kHalfInch, kHalfInch};
    // Without a default printer the query fails on Windows without a word; Wine would show a box of
    // its own before the print dialog's.
    if (DefaultPrinterNamed()) CallWin32([&] { return PageSetupDlgA(&pageSetupRecord_); });
    pageSetupRecord_.Flags = PSD_INTHOUSANDTHSOFINCHES | PSD_MARGINS;
    printRecord_ = {};
    printRecord_.lStructSize = sizeof printRecord_;
    printRecord_.hwndOwner = FrameWindow;
    printRecord_.hDevMode = pageSetupRecord_.hDevMode;
    printRecord_.hDevNames = pageSetupRecord_.hDevNames;
    printRecord_.hInstance = ProgramInstance;
  }
  scale_ = 1.0;
  setUp_ = true;
}

// A printer that is gone: both records forget it, and the dialog offers the default one.
bool PrinterState::RetryWithoutHandles(DWORD error) {
  if (error != PDERR_PRINTERNOTFOUND || !printRecord_.hDevNames) return false;
  if (printRecord_.hDevMode) GlobalFree(printRecord_.hDevMode);
  GlobalFree(printRecord_.hDevNames);
  printRecord_.hDevMode = pageSetupRecord_.hDevMode = nullptr;
  printRecord_.hDevNames = pageSetupRecord_.hDevNames = nullptr;
  return true;
}

bool PrinterState::RunPrintDialog() {
  printRecord_.Flags = PD_RETURNDC | PD_NOSELECTION;
  printRecord_.nMinPage = 1;
  printRecord_.nMaxPage = 65535;
  printRecord_.lpPrintTemplateName = nullptr;
  for (;;) {
    if (CallWin32([&] { return PrintDlgA(&printRecord_); })) {
      pageSetupRecord_.hDevMode = printRecord_.hDevMode;
      pageSetupRecord_.hDevNames = printRecord_.hDevNames;
      return true;
    }
    DWORD error = DialogError();
    if (RetryWithoutHandles(error)) continue;
    EndPrinting(static_cast<int32_t>(error));
    return false;
  }
}

bool PrinterState::RunPageSetupDialog() {
  for (;;) {
    if (CallWin32([&] { return PageSetupDlgA(&pageSetupRecord_); })) {
      printRecord_.hDevMode = pageSetupRecord_.hDevMode;
      printRecord_.hDevNames = pageSetupRecord_.hDevNames;
      return true;
    }
    DWORD error = DialogError();
    printRecord_.hDevMode = pageSetupRecord_.hDevMode;
    printRecord_.hDevNames = pageSetupRecord_.hDevNames;
    if (RetryWithoutHandles(error)) continue;
    EndPrinting(static_cast<int32_t>(error));
    return false;
  }
}

bool PrinterState::StartDocument() {
  pageSetupRecord_.hDevMode = printRecord_.hDevMode;
  pageSetupRecord_.hDevNames = printRecord_.hDevNames;
  char title[kTitleLength + 1] = "";
  ObjWindow* top = window_ ? window_->links.TopWindow() : nullptr;
  if (top && top->nativeWindow.Hwnd())
    CallWin32([&] { return SendMessageA(top->nativeWindow.Hwnd(), WM_GETTEXT, sizeof title, reinterpret_cast<LPARAM>(title)); });
  std::string name = DocumentName(title);
  DOCINFOA info = {};
  info.cbSize = sizeof info;
  info.lpszDocName = name.c_str();
  if (StartDocA(GetPrinterDC(), &info) <= 0) {
    EndPrinting(static_cast<int32_t>(GetLastError()));
    return false;
  }
  SetPrinterMapping();
  documentOpen_ = true;
  return true;
}

// Every page starts with the system font selected after the mapping, as the drawing that a page
// change ends leaves it: the font a new printer DC starts with was made for its device units, and
// drawn in points it came out many times too large on the first page.
bool PrinterState::StartPrintPage() {
  int result = StartPage(GetPrinterDC());
  if (result <= 0) {
    EndPrinting(result);
    return false;
  }
  SetPrinterMapping();
  SelectObject(GetPrinterDC(), GetStockObject(SYSTEM_FONT));
  pageOpen_ = true;
  return true;
}

bool PrinterState::EndPrintPage() {
  pageOpen_ = false;
  int result = EndPage(GetPrinterDC());
  if (result > 0) return true;
  EndPrinting(result);
  return false;
}

bool PrinterState::EndDocument() {
  documentOpen_ = false;
  int result = EndDoc(GetPrinterDC());
  if (result > 0) return true;
  EndPrinting(result);
  return false;
}

void PrinterState::SetPrinterMapping() {
  HDC dc = GetPrinterDC();
  if (!dc) return;
  SetMapMode(dc, MM_ISOTROPIC);
  int extent = static_cast<int>(std::lround(scale_ * kPointsPerInch));
  SetWindowExtEx(dc, extent, extent, nullptr);
  SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
}

void PrinterState::EndPrinting(int32_t error) {
  if (setUp_) {
    pageOpen_ = false;
    if (documentOpen_) {
      AbortDoc(GetPrinterDC());
      documentOpen_ = false;
    }
    if (printRecord_.hDC) DeleteDC(printRecord_.hDC);
    printRecord_.hDC = nullptr;
    setUp_ = false;
  }
  RecordError(error);
}

bool PrinterState::BeginPrinting(ObjWindow* window) {
  window_ = window;
  SetUpPrinter();
  return RunPrintDialog() && StartDocument();
}

bool PrinterState::NextPage() {
  // The port drawing on the printer stops while the page changes.
  GrafPort* drawing = CurrentPortState.hdc && CurrentPortState.hdc == GetPrinterDC() ? CurrentPortState.port : nullptr;
  bool wasOpen = pageOpen_;
  if (wasOpen) {
    if (drawing) drawing->EndDrawing();
    if (!EndPrintPage()) return false;
  }
  if (!StartPrintPage()) return false;
  if (wasOpen && drawing) drawing->BeginDrawing();
  return true;
}

bool PrinterState::FinishPrinting() {
  if (pageOpen_ && !EndPrintPage()) return false;
  if (documentOpen_ && !EndDocument()) return false;
  EndPrinting(0);
  return true;
}

PrinterPort* PrinterPort::innermost_ = nullptr;

PrinterPort::PrinterPort(ObjWindow* window, Point offset)
    : window_(window), savedOffset_(window->repaint.DrawOffset()), enclosing_(innermost_) {
  innermost_ = this;
  PortState& state = CurrentPortState;
  state.port = state.renderPort = state.dcOwner = window;
  state.releaseDC = 0;
  Point origin = Printer.GetPrintOrigin();
  window->repaint.SetDrawOffset(Point{origin.h + offset.h, origin.v + offset.v});
  state.originH = window->repaint.DrawOffset().h;
  state.originV = window->repaint.DrawOffset().v;
  state.hdc = Printer.GetPrinterDC();
  window->BeginDrawing();
}

PrinterPort::~PrinterPort() {
  innermost_ = enclosing_;
  window_->repaint.SetDrawOffset(savedOffset_);
}

void PrinterPort::FollowOrigin(Point from, Point to) {
  PortState& state = CurrentPortState;
  if (!innermost_ || state.port != innermost_->window_ || !state.hdc || state.hdc != Printer.GetPrinterDC()) return;
  const Point offset = innermost_->window_->repaint.DrawOffset();
  innermost_->window_->repaint.SetDrawOffset(Point{offset.h + to.h - from.h, offset.v + to.v - from.v});
  state.originH += to.h - from.h;
  state.originV += to.v - from.v;
  SetWindowOrgEx(state.hdc, -state.originH, -state.originV, nullptr);
}

Value PrinterState::WithPrinter(ObjWindow* window, Value function) {
  if (!BeginPrinting(window)) return NIL;
  if (!NextPage()) {
    FinishPrinting();
    return NIL;
  }
  Value result;
  try {
    PrinterPort port(window, Point{0, 0});
    EventLock lock;
    result = CallFunction(function, END);
  } catch (...) {
    FinishPrinting();
    throw;
  }
  return FinishPrinting() ? result : NIL;
}

Rect PrinterState::GetPrintRect() {
  QuestionSetup setup(*this);
  const POINT& paper = pageSetupRecord_.ptPaperSize;
  if (paper.x <= 0 || paper.y <= 0) return kDefaultPrintRect;
  const RECT& margin = pageSetupRecord_.rtMargin;
  return Rect{ToPoints(margin.left), ToPoints(margin.top), ToPoints(paper.x - margin.right),
              ToPoints(paper.y - margin.bottom)};
}

Point PrinterState::GetPaperSize() {
  QuestionSetup setup(*this);
  const POINT& paper = pageSetupRecord_.ptPaperSize;
  if (paper.x <= 0 || paper.y <= 0) return kDefaultPaperSize;
  return Point{ToPoints(paper.x), ToPoints(paper.y)};
}

// The printer DC's (0, 0) lies at the corner of the printable area: the origin puts the window's
// (0, 0) back at the paper's corner. The printer's own offset is taken when there is a DC (the
// page-setup record's minimum margins stay 0 on some systems), else the minimum margins.
Point PrinterState::GetPrintOrigin() {
  const POINT& paper = pageSetupRecord_.ptPaperSize;
  if (!setUp_ || paper.x <= 0 || paper.y <= 0) return Point{0, 0};
  HDC dc = GetPrinterDC();
  if (!dc)
    return Point{-ToPoints(pageSetupRecord_.rtMinMargin.left), -ToPoints(pageSetupRecord_.rtMinMargin.top)};
  auto toUnits = [&](int offset, int pixelsPerInch) {
    return -static_cast<int32_t>(std::lround(offset * scale_ * kPointsPerInch / std::max(pixelsPerInch, 1)));
  };
  return Point{toUnits(GetDeviceCaps(dc, PHYSICALOFFSETX), GetDeviceCaps(dc, LOGPIXELSX)),
               toUnits(GetDeviceCaps(dc, PHYSICALOFFSETY), GetDeviceCaps(dc, LOGPIXELSY))};
}

bool PrinterState::GetPagesRange(int32_t* from, int32_t* to) const {
  if (!(printRecord_.Flags & PD_PAGENUMS)) return false;
  *from = printRecord_.nFromPage;
  *to = printRecord_.nToPage;
  return true;
}

int16_t PrinterState::GetPrintOrientation() {
  QuestionSetup setup(*this);
  DevModeLock mode(pageSetupRecord_.hDevMode);
  return mode ? mode->dmOrientation : 0;
}

void PrinterState::SetPrintOrientation(int16_t orientation) {
  QuestionSetup setup(*this);
  DevModeLock mode(pageSetupRecord_.hDevMode);
  if (orientation == kLandscapeAlias) orientation = kLandscape;
  if (!mode || mode->dmOrientation == orientation) return;
  mode->dmOrientation = orientation;
  POINT& paper = pageSetupRecord_.ptPaperSize;
  std::swap(paper.x, paper.y);
  RECT& margin = pageSetupRecord_.rtMargin;
  std::swap(margin.left, margin.top);
  std::swap(margin.right, margin.bottom);
}

void PrinterState::ScalePrintRect(int32_t width, int32_t height) {
  const Point origin = GetPrintOrigin();
  scale_ = 1.0;
  Rect r = GetPrintRect();
  int32_t printWidth = r.right - r.left, printHeight = r.bottom - r.top;
  if (printWidth > 0 && printWidth < width) scale_ = static_cast<double>(width) / printWidth;
  if (printHeight > 0 && printHeight < height && static_cast<double>(height) / printHeight > scale_)
    scale_ = static_cast<double>(height) / printHeight;
  SetPrinterMapping();
  PrinterPort::FollowOrigin(origin, GetPrintOrigin());
}

bool PrinterState::DoPageSetup() {
  SetUpPrinter();
  bool chosen = RunPageSetupDialog();
  EndPrinting(0);
  return chosen;
}

// --- the default printing of a view: one page of its header and footer ---

int32_t ObjWindow::GetNbPages(const Rect&) { return 1; }

namespace {

constexpr int32_t kCaptureFailed = -1001;

// The view's image from its cache at 8 bits per pixel at most (printer drivers take palette
// images best); 0 when nothing could be captured.
Handle CapturePrintImage(ObjWindow* view) {
  OwnedHandle image(view->CaptureViewImage(view->rect, kCaptureDib, false));
  if (!image.Get() || GetHandleSize(image.Get()) < static_cast<int32_t>(sizeof(BITMAPINFOHEADER))) return 0;
  WORD bits;
  {
    HandleLock lock(image.Get());
    bits = static_cast<const BITMAPINFOHEADER*>(lock.Address())->biBitCount;
  }
  return bits > 8 ? ImageToDib(image.Get(), 8) : image.Release();
}

void DrawPrintImage(Handle image, const Rect& r) {
  HandleLock lock(image);
  DrawPackedDib(static_cast<const uint8_t*>(lock.Address()), static_cast<size_t>(GetHandleSize(image)), r);
}

}  // namespace

Value ObjWindow::PrintWindow(const Rect& page, bool bitmap, Value range) {
  if (IsPair(range) && ValueToLong(Car(range)) > 1) return MakeFixnum(0);
  Rect body = InitPrintHeader(page);
  // The cache is refreshed and read before the view's offset moves onto the page.
  const bool cached = bitmap && offscreen.Owner();
  OwnedHandle image(cached ? CapturePrintImage(this) : 0);
  PrinterPort port(this, Point{body.left, body.top});
  PrintHeader(1);
  int32_t result = 0;
  if (!cached)
    UpdateViewTree(this, UnionRects(rects.VirtualRect(), rects.ViewRect()), true, this);
  else if (image.Get())
    DrawPrintImage(image.Get(), rect);
  else
    result = kCaptureFailed;
  PrintFooter(1, this);
  return MakeFixnum(result);
}

// --- primitives ---

namespace {

ObjWindow* Self() { return SelfWindow(); }

Value PrimGetPrintRect(Value part) {
  Rect r = Printer.GetPrintRect();
  return GetRectPart(r.left, r.top, r.right, r.bottom, part);
}

Value PrimGetPaperSize() { return PointToValue(Printer.GetPaperSize()); }
Value PrimNextPrintPage() { return Bool(Printer.NextPage()); }
Value PrimGetPrintOrientation() { return MakeFixnum(Printer.GetPrintOrientation()); }

Value PrimSetPrintOrientation(Value orientation) {
  Printer.SetPrintOrientation(static_cast<int16_t>(ValueToLong(orientation)));
  return NO_VALUE;
}

Value PrimScalePrintRect(Value size) {
  Point p = ValueToPoint(size);
  Printer.ScalePrintRect(p.h, p.v);
  return NO_VALUE;
}

Value MethodDoPageSetup() {
  Self();
  return Bool(Printer.DoPageSetup());
}

Value MethodWithPrinter(Value function) { return Printer.WithPrinter(Self(), function); }

Value MethodGetNbPages(Value rect) { return LongToValue(Self()->GetNbPages(ValueToRect(rect))); }

Value MethodGetPagesRange() {
  Self();
  int32_t from, to;
  if (!Printer.GetPagesRange(&from, &to)) return NIL;
  return Cons(MakeFixnum(from), MakeFixnum(to));
}

Value MethodPrintWindow(Value rect, Value bitmap, Value range) {
  ObjWindow* window = Self();
  Rect page = rect == NIL ? Printer.GetPrintRect() : ValueToRect(rect);
  return window->PrintWindow(page, bitmap != NIL && bitmap != NO_VALUE, range);
}

}  // namespace

void PrinterState::Init() {
  Module::Init();
  symbols.printError = InternSymbolValue("Print-Error", MakeFixnum(0));
  symbols.initHeader = InternSymbol("init-header");
  symbols.getHeadersSize = InternSymbol("get-headers-size");
  symbols.printHeader = InternSymbol("print-header");
  symbols.printFooter = InternSymbol("print-footer");
  InternSymbol("get-nb-pages");
  DefinePrimitive1("get-print-rect", PrimGetPrintRect);
  DefinePrimitive0("get-paper-size", PrimGetPaperSize);
  DefinePrimitive0("next-print-page", PrimNextPrintPage);
  DefinePrimitive0("get-print-orientation", PrimGetPrintOrientation);
  DefinePrimitive1("set-print-orientation", PrimSetPrintOrientation);
  DefinePrimitive1("scale-print-rect", PrimScalePrintRect);
  Value windowClass = GetSymbolValue(InternSymbol("obj-window"));
  DefineClassPrimitive0(windowClass, "do-page-setup", MethodDoPageSetup);
  DefineClassPrimitive1(windowClass, "with-printer", MethodWithPrinter);
  DefineClassPrimitive1(windowClass, "get-nb-pages", MethodGetNbPages);
  DefineClassPrimitive0(windowClass, "get-pages-range", MethodGetPagesRange);
  DefineClassPrimitive3(windowClass, "print-window", MethodPrintWindow);
}

// The printer DC still held goes, and the records with the printer settings end with the run.
void PrinterState::Exit() {
  Module::Exit();
  if (printRecord_.hDC) DeleteDC(printRecord_.hDC);
  if (printRecord_.hDevMode) GlobalFree(printRecord_.hDevMode);
  if (printRecord_.hDevNames) GlobalFree(printRecord_.hDevNames);
  printRecord_ = {};
  pageSetupRecord_ = {};
  recordsMade_ = setUp_ = documentOpen_ = pageOpen_ = false;
  window_ = nullptr;
}

namespace {
PrinterState module;
}  // namespace
Module& InterfacPrintingModule = module;
PrinterState& Printer = module;
