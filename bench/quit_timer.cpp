// Times the end of a program, for bench/quit_time.sh: the milliseconds from a moment of its run to
// the end of its process. The program runs with its start-up trace on; its standard output and
// error come through one pipe, read line by line.
//   bench_quit_timer line TEXT COMMAND-LINE         from the first line TEXT it writes
//   bench_quit_timer post TITLE ID COMMAND-LINE     from WM_COMMAND ID posted to the window TITLE,
//                                                   a second after its trace's "main loop"
//   bench_quit_timer whole COMMAND-LINE             from its start
// Prints the milliseconds; "failed" and exit status 1 when the moment never came or the program
// outlived the limit.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr double kLimitMilliseconds = 60000;
constexpr double kSettleMilliseconds = 1000;  // after the main loop starts: start-appl has run

double Now() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Moves what the pipe holds into `text`; false once the pipe is closed and empty.
bool ReadAvailable(HANDLE pipe, std::string* text) {
  DWORD available = 0;
  if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
  while (available > 0) {
    char buffer[4096];
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) || !got)
      return false;
    text->append(buffer, got);
    available -= got;
  }
  return true;
}

// Takes the next whole line out of `text`, without its line end.
bool TakeLine(std::string* text, std::string* line) {
  size_t end = text->find('\n');
  if (end == std::string::npos) return false;
  *line = text->substr(0, end);
  if (!line->empty() && line->back() == '\r') line->pop_back();
  text->erase(0, end + 1);
  return true;
}

int Usage() {
  fprintf(stderr, "usage: bench_quit_timer line TEXT | post TITLE ID | whole, then the command line\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  const int commandAt = mode == "line" ? 3 : mode == "post" ? 4 : mode == "whole" ? 2 : argc;
  if (commandAt >= argc) return Usage();
  std::string command;
  for (int i = commandAt; i < argc; i++) command += std::string(i > commandAt ? " " : "") + "\"" + argv[i] + "\"";

  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd, writeEnd;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return 1;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = startup.hStdError = writeEnd;
  PROCESS_INFORMATION child;
  SetEnvironmentVariableA("KAVREL_TRACE", "1");
  const double started = Now();
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
    fprintf(stderr, "cannot start %s\n", command.c_str());
    return 1;
  }
  CloseHandle(writeEnd);

  double from = mode == "whole" ? started : -1, mainLoop = -1, ended = -1;
  std::string text, line;
  while (ended < 0 && Now() - started < kLimitMilliseconds) {
    ReadAvailable(readEnd, &text);
    while (TakeLine(&text, &line)) {
      if (mode == "line" && from < 0 && line == argv[2]) from = Now();
      if (mode == "post" && mainLoop < 0 && line == "main loop") mainLoop = Now();
    }
    if (mode == "post" && from < 0 && mainLoop >= 0 && Now() - mainLoop >= kSettleMilliseconds) {
      HWND frame = FindWindowA(nullptr, argv[2]);
      if (frame) {
        PostMessageA(frame, WM_COMMAND, static_cast<WPARAM>(atoi(argv[3])), 0);
        from = Now();
      }
    }
    if (WaitForSingleObject(child.hProcess, 1) == WAIT_OBJECT_0) ended = Now();
  }
  if (ended < 0) TerminateProcess(child.hProcess, 1);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  CloseHandle(readEnd);
  if (from < 0 || ended < 0) {
    printf("failed\n");
    return 1;
  }
  printf("%.0f\n", ended - from);
  return 0;
}
