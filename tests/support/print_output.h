// The pages printed to the session's PDF queue (tools/print-session.sh), read back: the PDF waited
// for, its pages rendered by pdftoppm and their text read by pdftotext, which Wine starts as host
// programs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

constexpr DWORD kJobTimeout = 15000;
constexpr int kDpi = 36;  // pdftoppm resolution: half a pixel a point

// The PDF the printer writes, as a path of this process; empty without a printer session.
std::string OutputPath();
std::string ReadPrintedFile(const std::string& path);
// Waits for the scheduler to finish the job: a whole PDF in the output file; "" after the timeout.
std::string WaitForPdf();

// A page of the PDF rendered by pdftoppm as grey levels.
struct PageImage {
  int width = 0, height = 0;
  std::vector<unsigned char> grey;
  int dpi = kDpi;
  // The grey level at a point of the page, in points.
  int At(int h, int v) const { return grey[(v * dpi / 72) * width + h * dpi / 72]; }
};

PageImage RenderPage(int page, int dpi = kDpi);
// The text of a page of the PDF, as pdftotext reads it in its layout; "" when it cannot be read.
std::string PageText(int page);
int PageCount(const std::string& pdf);
