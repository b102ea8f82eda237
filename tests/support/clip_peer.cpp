// The clipboard peer of tests/helpers/clip_peer.cpp, as the clipboard tests drive it.
#include "tests/support/clip_peer.h"

#include "tests/support/scratch_folder.h"

namespace {
constexpr DWORD kWaitMilliseconds = 20000;  // for an answer or for the peer's end

// A pipe whose one end the peer inherits.
bool MakePipe(HANDLE* read, HANDLE* write, HANDLE* ours) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (!CreatePipe(read, write, &inherit, 0)) return false;
  return SetHandleInformation(*ours, HANDLE_FLAG_INHERIT, 0) != FALSE;
}
}  // namespace

// Wine's loader now and then ends a new process at once, before it runs (seen on a busy test
// display): a peer that ended without a word is started once more.
ClipPeer::ClipPeer() {
  ready_ = Start();
  if (!ready_ && process_.hProcess && pending_.empty() && WaitForSingleObject(process_.hProcess, 1000) == WAIT_OBJECT_0) {
    Close();
    ready_ = Start();
  }
}

ClipPeer::~ClipPeer() {
  if (ready_) Ask("end");
  Close();
}

bool ClipPeer::Start() {
  HANDLE peerInput = nullptr, peerOutput = nullptr;
  if (!MakePipe(&peerInput, &input_, &input_) || !MakePipe(&output_, &peerOutput, &output_)) return false;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = peerInput;
  startup.hStdOutput = peerOutput;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::string command = "\"" + TestProgramFolder() + "clip_peer.exe\"";
  const bool started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                      &process_) != FALSE;
  CloseHandle(peerInput);
  CloseHandle(peerOutput);
  return started && ReadLine() == "ready";
}

// Closing its input ends the peer; it is waited for, then every handle goes.
void ClipPeer::Close() {
  if (input_) CloseHandle(input_);
  if (process_.hProcess) {
    WaitForSingleObject(process_.hProcess, kWaitMilliseconds);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  if (output_) CloseHandle(output_);
  input_ = output_ = nullptr;
  process_ = PROCESS_INFORMATION{};
  pending_.clear();
}

std::string ClipPeer::Ask(const std::string& command) {
  const std::string line = command + "\n";
  DWORD written = 0;
  if (!WriteFile(input_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) return "";
  return ReadLine();
}

std::string ClipPeer::ReadLine() {
  for (DWORD start = GetTickCount(); GetTickCount() - start < kWaitMilliseconds;) {
    size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    DWORD available = 0;
    if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr)) return "";
    if (available) {
      std::string chunk(available, '\0');
      DWORD read = 0;
      if (!ReadFile(output_, &chunk[0], available, &read, nullptr)) return "";
      pending_.append(chunk, 0, read);
      continue;
    }
    // Sent messages are handled inside PeekMessage; posted ones stay queued.
    MSG message;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  return "";
}

std::string ToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex.empty() ? "-" : hex;
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}
