// While Windows ends the session, and the program's log that takes what an alert would say then.
#include "kernel/session_end.h"

#include <windows.h>

#include <cstdio>

#include "kernel/program.h"

namespace {
bool sessionEnding = false;
bool sessionEndAgreed = false;

bool AppendLine(const std::string& path, const std::string& line) {
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool whole = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) && written == line.size();
  CloseHandle(file);
  return whole;
}
}  // namespace

bool SessionEnding() { return sessionEnding || sessionEndAgreed; }

void SetSessionEndAgreed(bool agreed) { sessionEndAgreed = agreed; }

bool SessionEndAgreed() { return sessionEndAgreed; }

SessionEndScope::SessionEndScope() : was_(sessionEnding) { sessionEnding = true; }

SessionEndScope::~SessionEndScope() { sessionEnding = was_; }

std::string ProgramLogPath(const std::string& executablePath) {
  size_t dot = executablePath.rfind('.');
  size_t folder = executablePath.find_last_of("\\/");
  if (dot == std::string::npos || (folder != std::string::npos && dot < folder)) return executablePath + ".log";
  return executablePath.substr(0, dot + 1) + "log";
}

std::string AppendToProgramLog(const std::string& text) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char stamp[32];
  snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth, now.wDay, now.wHour,
           now.wMinute, now.wSecond);
  const std::string line = stamp + text + "\r\n";
  std::string beside = ProgramLogPath(ExecutablePath);
  if (AppendLine(beside, line)) return beside;
  char temporary[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof temporary, temporary);
  if (length == 0 || length > MAX_PATH) return "";
  size_t name = beside.find_last_of("\\/");
  std::string inTemporary = std::string(temporary) + beside.substr(name == std::string::npos ? 0 : name + 1);
  return AppendLine(inTemporary, line) ? inTemporary : "";
}
