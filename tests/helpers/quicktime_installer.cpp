// A stand-in of QuickTime's installer for the movie tests: it appends a line to the marker file
// KAVREL_QT_INSTALLER_MARKER names, then copies the file KAVREL_QT_INSTALL_FROM names to
// KAVREL_QT_INSTALL_TO when both are set, or does nothing more.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Environment(const char* name) {
  char value[MAX_PATH * 2];
  DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

}  // namespace

int main() {
  const std::string marker = Environment("KAVREL_QT_INSTALLER_MARKER");
  if (!marker.empty()) {
    if (FILE* f = fopen(marker.c_str(), "ab")) {
      fputs("installer ran\n", f);
      fclose(f);
    }
  }
  const std::string from = Environment("KAVREL_QT_INSTALL_FROM"), to = Environment("KAVREL_QT_INSTALL_TO");
  if (!from.empty() && !to.empty() && !CopyFileA(from.c_str(), to.c_str(), FALSE)) return 1;
  return 0;
}
