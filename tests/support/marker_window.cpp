// The windowed helper program of tests/helpers/marker_window.cpp, as tests that start it use it.
#include "tests/support/marker_window.h"

#include "tests/support/scratch_folder.h"

namespace {

// Finds the helper's windows by their class name, closes them, and polls for the marker text a
// test expects. MarkerFile passes the path through the environment, which a child process inherits
// when it starts, so the object must exist before the helper is launched. Closing and polling
// share one time limit.
constexpr DWORD kWaitMilliseconds = 20000;  // for a helper to write its marker or to exit
const char kHelperClass[] = "KavrelMarkerWindow";

}  // namespace

std::string MarkerWindowPath() { return TestProgramFolder() + "marker_window.exe"; }

MarkerFile::MarkerFile(const std::string& path) : path_(path) {
  SetEnvironmentVariableA("KAVREL_HELPER_MARKER", path.c_str());
}

MarkerFile::~MarkerFile() {
  CloseMarkerWindows();
  SetEnvironmentVariableA("KAVREL_HELPER_MARKER", nullptr);
}

void CloseMarkerWindows() {
  while (HWND window = FindWindowA(kHelperClass, nullptr)) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // Opened before WM_CLOSE is posted: once the window closes the process may be gone, and its id
    // could no longer be opened.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    PostMessageA(window, WM_CLOSE, 0, 0);
    if (process) {
      WaitForSingleObject(process, kWaitMilliseconds);
      CloseHandle(process);
    }
  }
}

bool WaitFor(const std::function<bool()>& done) {
  // The unsigned difference stays right when GetTickCount wraps round to 0.
  for (DWORD start = GetTickCount(); GetTickCount() - start < kWaitMilliseconds; Sleep(50))
    if (done()) return true;
  return done();
}

bool WaitForMarkerHolding(const std::string& path, const std::string& text) {
  return WaitFor([&] { return ReadWholeFile(path).find(text) != std::string::npos; });
}

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}
