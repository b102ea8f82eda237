// The windowed helper program of tests/helpers/marker_window.cpp, as tests that start it use it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// The helper's path in the tests folder of the build.
std::string MarkerWindowPath();
// The helper writes its command line to this file (through KAVREL_HELPER_MARKER) while it lives.
class MarkerFile {
 public:
  explicit MarkerFile(const std::string& path);
  ~MarkerFile();  // closes every helper window still open
  MarkerFile(const MarkerFile&) = delete;
  MarkerFile& operator=(const MarkerFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
// Closes every helper window and waits for its program to end.
void CloseMarkerWindows();
// Polls until done holds, for at most 20 s; answers whether it held.
bool WaitFor(const std::function<bool()>& done);
// Polls until the helper's marker at path holds text, for at most 20 s. The file is read again and again:
// under Wine, a reader can meet a marker just renamed into place while the rename still holds it.
bool WaitForMarkerHolding(const std::string& path, const std::string& text);
// The text as a string of the language: its backslashes and quotes escaped.
std::string Quoted(const std::string& text);
