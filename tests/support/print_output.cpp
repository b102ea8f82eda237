// The PDF printer's output read back.
#include "tests/support/print_output.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/program_run.h"

// The PDF the printer writes, as a path of this process.
std::string OutputPath() {
  const char* unix = getenv("KAVREL_PRINT_OUTPUT");
  if (!unix) return "";
  std::string path = std::string("Z:") + unix;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string ReadPrintedFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits for the scheduler to finish the job: a whole PDF in the output file (the printer wraps it
// in a few printer-language lines).
std::string WaitForPdf() {
  constexpr size_t kTrailer = 64;
  for (DWORD start = GetTickCount(); GetTickCount() - start < kJobTimeout; Sleep(200)) {
    std::string pdf = ReadPrintedFile(OutputPath());
    if (pdf.size() > kTrailer && pdf.find("%%EOF", pdf.size() - kTrailer) != std::string::npos) return pdf;
  }
  return "";
}

PageImage RenderPage(int page, int dpi) {
  std::string unix = getenv("KAVREL_PRINT_OUTPUT");
  std::string prefix = unix + "-page";
  char command[512];
  snprintf(command, sizeof command, "Z:\\usr\\bin\\pdftoppm -gray -r %d -f %d -l %d -singlefile %s %s", dpi, page,
           page, unix.c_str(), prefix.c_str());
  PageImage image;
  image.dpi = dpi;
  RunHost(command);
  std::string path = OutputPath() + "-page.pgm";
  for (DWORD start = GetTickCount(); GetTickCount() - start < kJobTimeout; Sleep(100)) {
    std::string pgm = ReadPrintedFile(path);
    int maxval = 0, offset = 0;
    if (sscanf(pgm.c_str(), "P5 %d %d %d%n", &image.width, &image.height, &maxval, &offset) != 3) continue;
    if (pgm.size() < offset + 1 + static_cast<size_t>(image.width) * image.height) continue;
    image.grey.assign(pgm.begin() + offset + 1, pgm.end());
    break;
  }
  DeleteFileA(path.c_str());
  return image;
}

// pdftotext ends the text of each page with a form feed: the file is whole once it has one.
std::string PageText(int page) {
  std::string unix = getenv("KAVREL_PRINT_OUTPUT");
  std::string target = unix + "-page.txt";
  std::string path = OutputPath() + "-page.txt";
  DeleteFileA(path.c_str());
  char command[512];
  snprintf(command, sizeof command, "Z:\\usr\\bin\\pdftotext -layout -f %d -l %d %s %s", page, page, unix.c_str(),
           target.c_str());
  RunHost(command);
  std::string text;
  for (DWORD start = GetTickCount(); GetTickCount() - start < kJobTimeout; Sleep(100)) {
    std::string read = ReadPrintedFile(path);
    if (read.find('\f') == std::string::npos) continue;
    text = read.substr(0, read.find('\f'));
    break;
  }
  DeleteFileA(path.c_str());
  return text;
}

int PageCount(const std::string& pdf) {
  int count = 0;
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
    if (pdf.compare(at, 12, "/Type /Pages") != 0) ++count;
  return count;
}
