// Times a burst of keys, for bench/key_burst.sh: the same keys, one every millisecond, typed into
// a plain Win32 EDIT control of this program and into the one-line field of a packaged program
// (bench/key_burst), each burst ended by Return. The time runs from the first key sent to the
// Return taken: by the EDIT's message loop, or once the field's program has written its text.
// Each text is checked against the keys sent; prints both times and their ratio.
//   bench_key_burst PROGRAM [KEYS]
// Exit status 1 when a text is not the one typed or a burst was never taken.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr double kLimitMilliseconds = 120000;
constexpr double kKeyGapMilliseconds = 1;
constexpr int kReadyTries = 300;  // 10 ms apart
constexpr char kKeys[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr char kFieldTitle[] = "Kavrel key burst";

double Now() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string Burst(int count) {
  std::string text;
  for (int i = 0; i < count; i++) text += kKeys[i % (sizeof kKeys - 1)];
  return text;
}

// A press and a release of a key, as a keyboard gives them.
void SendKey(WORD key) {
  INPUT in[2] = {};
  for (INPUT& i : in) {
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = key;
    i.ki.wScan = static_cast<WORD>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
  }
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof in[0]);
}

// Sends each character's key on a schedule of one every gap, then Return; answers the time of the
// first key.
double SendBurst(const std::string& text) {
  const double start = Now();
  for (size_t i = 0; i < text.size(); i++) {
    const double due = start + static_cast<double>(i) * kKeyGapMilliseconds;
    while (Now() < due) Sleep(due - Now() > 2 ? 1 : 0);
    const char c = text[i];
    SendKey(static_cast<WORD>(c >= 'a' ? c - 'a' + 'A' : c));
  }
  SendKey(VK_RETURN);
  return start;
}

// --- the EDIT control ---

struct EditRun {
  HANDLE ready = nullptr;
  double taken = -1;  // when its loop took the Return
  std::string text;
};

// Makes a window with a one-line EDIT control that has the focus and runs its messages until the
// Return reaches it, or the time limit.
void RunEdit(EditRun* run) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = "KavrelKeyBurst";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, wc.lpszClassName, "EDIT key burst", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 460, 100,
                                nullptr, nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 400, 24,
                              window, nullptr, nullptr, nullptr);
  SendMessageA(edit, EM_SETLIMITTEXT, 0, 0);
  MSG message;
  // The window's activation, which comes later, gives the focus to the window itself.
  for (int i = 0; i < kReadyTries && !(GetForegroundWindow() == window && GetFocus() == edit); i++) {
    SetForegroundWindow(window);
    SetFocus(edit);
    Sleep(10);
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  SetEvent(run->ready);
  SetTimer(nullptr, 0, static_cast<UINT>(kLimitMilliseconds), nullptr);  // a burst never taken
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && !message.hwnd) break;
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
      run->taken = Now();
      break;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  run->text.resize(static_cast<size_t>(GetWindowTextLengthA(edit)) + 1);
  run->text.resize(static_cast<size_t>(GetWindowTextA(edit, &run->text[0], static_cast<int>(run->text.size()))));
  DestroyWindow(window);
}

double TimeEdit(const std::string& keys, std::string* text) {
  EditRun run;
  run.ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread thread(RunEdit, &run);
  WaitForSingleObject(run.ready, INFINITE);
  Sleep(500);  // its first paint done
  const double start = SendBurst(keys);
  thread.join();
  CloseHandle(run.ready);
  *text = run.text;
  return run.taken < 0 ? -1 : run.taken - start;
}

// --- the packaged field ---

std::string ReadFileText(const std::string& path) {
  std::string text;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) text.append(buffer, got);
  CloseHandle(file);
  return text;
}

// The field once it has the focus of its program's thread, or null.
HWND FocusedField(DWORD thread) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(thread, &info) || !info.hwndFocus) return nullptr;
  HWND window = GetParent(info.hwndFocus);
  char title[64] = "";
  if (window) GetWindowTextA(window, title, sizeof title);
  return std::string(title) == "Field" ? info.hwndFocus : nullptr;
}

double TimeField(const std::string& program, const std::string& keys, std::string* text) {
  const std::string folder = program.substr(0, program.find_last_of("\\/") + 1);
  const std::string output = folder + "field.txt";
  DeleteFileA(output.c_str());
  std::string command = "\"" + program + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child;
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &child)) {
    fprintf(stderr, "cannot start %s\n", program.c_str());
    return -1;
  }
  const double started = Now();
  while (!FocusedField(child.dwThreadId) && Now() - started < kLimitMilliseconds) Sleep(10);
  HWND frame = FindWindowA(nullptr, kFieldTitle);
  for (int i = 0; i < kReadyTries && GetForegroundWindow() != frame; i++) {
    SetForegroundWindow(frame);
    Sleep(10);
  }
  Sleep(500);  // its first paint done
  const double start = SendBurst(keys);
  const std::string whole = keys + "\n";
  double taken = -1;
  while (taken < 0 && Now() - start < kLimitMilliseconds) {
    *text = ReadFileText(output);
    if (text->size() >= whole.size() || WaitForSingleObject(child.hProcess, 0) == WAIT_OBJECT_0)
      taken = Now();
    else
      Sleep(1);
  }
  if (!text->empty() && text->back() == '\n') text->pop_back();
  if (WaitForSingleObject(child.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 1);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  return taken < 0 ? -1 : taken - start;
}

bool Report(const char* what, double milliseconds, const std::string& text, const std::string& keys) {
  const bool whole = milliseconds >= 0 && text == keys;
  printf("%-14s %8.0f ms  %6.2f ms a key%s\n", what, milliseconds, milliseconds / static_cast<double>(keys.size()),
         whole ? "" : "  (the text is not the one typed)");
  if (!whole) printf("  got %zu characters: %.60s\n", text.size(), text.c_str());
  fflush(stdout);
  return whole;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: bench_key_burst PROGRAM [KEYS]\n");
    return 2;
  }
  const std::string keys = Burst(argc > 2 ? atoi(argv[2]) : 1000);
  std::string editText, fieldText;
  const double edit = TimeEdit(keys, &editText);
  const bool editWhole = Report("EDIT control", edit, editText, keys);
  const double field = TimeField(argv[1], keys, &fieldText);
  const bool fieldWhole = Report("Kavrel field", field, fieldText, keys);
  if (edit > 0 && field > 0) printf("ratio          %8.2f\n", field / edit);
  return editWhole && fieldWhole ? 0 : 1;
}
