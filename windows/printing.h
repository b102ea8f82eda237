// Printing on the Windows printer: the one printer state (the module object of Interfac/Printing),
// the print and page-setup dialogs, the document and page calls, points mapped onto the printer,
// and the application's page headers and footers.
//
// - A view draws on the printer inside a `PrinterPort` scope: the view is the
//   current port on the printer DC, its (0, 0) at the paper's corner (the printer's own physical
//   offset, not the page-setup minimum margins, which some systems leave 0). Views that print more
//   than one page override `GetNbPages` and `PrintWindow` of `ObjWindow`.
// - Printing tests print to a PDF queue of a CUPS scheduler of the test session's own
//   (tools/print-session.sh, sourced when `KAVREL_PRINTER=1`, as tools/test.sh sets it): Wine
//   reaches it through `CUPS_SERVER`, each job overwrites `$KAVREL_PRINT_OUTPUT`, and the tests
//   start pdftoppm through Wine (which runs host programs but reports neither their end nor their
//   exit code, so the tests wait for the file). The tests sharing the queue run alone.
#pragma once

#include <windows.h>

#include <commdlg.h>

#include <cstdint>
#include <string>

#include "graphics/grafport.h"
#include "graphics/rect.h"
#include "kernel/module.h"

class ObjWindow;

// Closed -> set up -> document open -> page open <-> page closed -> document closed -> closed; any
// failure goes straight to closed and records its code in Print-Error. Rects and sizes are in points.
class PrinterState : public Module {
 public:
  PrinterState() : Module("Interfac/Printing") {}

  // --- a job ---
  bool BeginPrinting(ObjWindow* window);
  // Ends the open page and starts the next; false when either fails (the job is then over).
  bool NextPage();
  bool FinishPrinting();
  void EndPrinting(int32_t error);
  // with-printer: opens the job and its first page, runs the function with the window drawing on
  // the printer, and ends the job, also when the function throws.
  Value WithPrinter(ObjWindow* window, Value function);

  // --- queries; outside a job each sets up and ends around itself ---
  Rect GetPrintRect();
  Point GetPaperSize();  // width in h, height in v
  Point GetPrintOrigin();
  HDC GetPrinterDC() const { return printRecord_.hDC; }
  // The printer's settings, shared by both dialogs; null before the first set-up found a printer.
  HGLOBAL DevMode() const { return pageSetupRecord_.hDevMode; }
  bool GetPagesRange(int32_t* from, int32_t* to) const;
  int16_t GetPrintOrientation();
  void SetPrintOrientation(int16_t orientation);
  void ScalePrintRect(int32_t width, int32_t height);
  bool DoPageSetup();

  // --- steps ---
  void SetUpPrinter();
  bool RunPrintDialog();
  bool RunPageSetupDialog();
  bool StartDocument();
  bool StartPrintPage();
  bool EndPrintPage();
  bool EndDocument();
  void SetPrinterMapping();

  bool IsSetUp() const { return setUp_; }
  bool IsPageOpen() const { return pageOpen_; }
  double Scale() const { return scale_; }
  // The name StartDocument gives the job: the part of the title after its last backslash, at
  // most its last 31 characters.
  static std::string DocumentName(const std::string& title);

  void Init() override;
  void Exit() override;

 private:
  // A page-setup length in thousandths of an inch, in points scaled by the printer's DEVMODE.
  int32_t ToPoints(int32_t thousandths) const;
  bool RetryWithoutHandles(DWORD error);
  void RecordError(int32_t error);

  ObjWindow* window_ = nullptr;
  bool setUp_ = false;
  bool documentOpen_ = false;
  bool pageOpen_ = false;
  bool recordsMade_ = false;
  double scale_ = 1.0;
  PRINTDLGA printRecord_ = {};
  PAGESETUPDLGA pageSetupRecord_ = {};
};

extern PrinterState& Printer;

// While it lives, the window is the current port drawing on the printer, its (0, 0) at the print
// origin moved by `offset`; its draw offset and the port come back after, also when a throw passes.
class PrinterPort {
 public:
  PrinterPort(ObjWindow* window, Point offset);
  ~PrinterPort();
  PrinterPort(const PrinterPort&) = delete;
  PrinterPort& operator=(const PrinterPort&) = delete;

  // The print origin is a count of units: a new scale changes it, and the window drawing now keeps
  // its (0, 0) at the paper's corner by moving with it.
  static void FollowOrigin(Point from, Point to);

 private:
  ObjWindow* window_;
  Point savedOffset_;
  PortSaver saver_;
  PrinterPort* enclosing_;
  static PrinterPort* innermost_;
};

// The application's header protocol.
// The body rect of the pages: what init-header answers for the page rect.
Rect InitPrintHeader(const Rect& page);
// (header height, footer height) in h and v, from get-headers-size or, drawing the header, from
// print-header.
Point GetHeadersSize(int32_t page);
Point PrintHeader(int32_t page);
void PrintFooter(int32_t page, ObjWindow* window);

// The pages [from, to] a print-window range asks for (a pair; else every page up to `last`), and
// the headers of a run over the pages: a page in the range gets its header printed, on a new
// printer page but for the first one printed; the others only answer the headers' size. A printer
// that cannot start a page fails the run.
class PrintedPages {
 public:
  PrintedPages(Value range, int32_t last);
  Point Header(int32_t page);

  int32_t from = 0, to;
  bool failed = false;

 private:
  bool printedAny_ = false;
};
