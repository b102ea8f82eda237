// Another program on the clipboard, for the clipboard tests: it reads commands from its standard
// input, one a line, and answers each with one line, until "end". Its window owns what it puts and
// lives until then (Wine drops a program's clipboard data with its owner window).
//   put FORMAT HEX [FORMAT HEX]...  empties the clipboard and puts the blocks ("-" for no bytes)
//   get FORMAT                      the block's GlobalSize bytes in hex, or "none"
//   list                            the formats on the clipboard in order
//   end                             answers "bye", closes the window and exits
// FORMAT: text (CF_TEXT), dib (CF_DIB), private (CF_KAVREL_LISP2) or a format number.
// Usage: clip_peer   (answers "ready" once its window exists)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/callback_guard.h"

namespace {

constexpr UINT kCommand = WM_APP;  // sent by the reading thread; lParam: the command's line
constexpr char kWindowClass[] = "KavrelClipPeer";

UINT privateFormat = 0;

UINT Format(const std::string& name) {
  if (name == "text") return CF_TEXT;
  if (name == "dib") return CF_DIB;
  if (name == "private") return privateFormat;
  return static_cast<UINT>(strtoul(name.c_str(), nullptr, 10));
}

std::string FormatName(UINT format) {
  if (format == CF_TEXT) return "text";
  if (format == CF_DIB) return "dib";
  if (format == privateFormat) return "private";
  return std::to_string(format);
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string ToHex(const uint8_t* bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < n; i++) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

std::string Put(HWND window, std::istringstream& args) {
  if (!OpenClipboard(window)) return "failed";
  EmptyClipboard();
  std::string name, hex;
  bool ok = true;
  while (args >> name >> hex) {
    std::vector<uint8_t> bytes = hex == "-" ? std::vector<uint8_t>() : FromHex(hex);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!block) {
      ok = false;
      continue;
    }
    if (!bytes.empty()) {
      memcpy(GlobalLock(block), bytes.data(), bytes.size());
      GlobalUnlock(block);
    }
    if (!SetClipboardData(Format(name), block)) {
      GlobalFree(block);
      ok = false;
    }
  }
  CloseClipboard();
  return ok ? "ok" : "failed";
}

std::string Get(HWND window, const std::string& name) {
  if (!OpenClipboard(window)) return "failed";
  std::string answer = "none";
  if (HGLOBAL block = GetClipboardData(Format(name))) {
    if (void* data = GlobalLock(block)) {
      answer = ToHex(static_cast<const uint8_t*>(data), GlobalSize(block));
      if (answer.empty()) answer = "-";
      GlobalUnlock(block);
    }
  }
  CloseClipboard();
  return answer;
}

std::string List(HWND window) {
  if (!OpenClipboard(window)) return "failed";
  std::string answer;
  for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format))
    answer += (answer.empty() ? "" : " ") + FormatName(format);
  CloseClipboard();
  return answer.empty() ? "-" : answer;
}

void Answer(const std::string& line) {
  fputs((line + "\n").c_str(), stdout);
  fflush(stdout);
}

LRESULT PeerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kCommand: {
      std::istringstream args(*reinterpret_cast<const std::string*>(lParam));
      std::string command;
      args >> command;
      if (command == "put") {
        Answer(Put(window, args));
      } else if (command == "get") {
        std::string name;
        args >> name;
        Answer(Get(window, name));
      } else if (command == "list") {
        Answer(List(window));
      } else if (command == "end") {
        Answer("bye");
        DestroyWindow(window);
      } else {
        Answer("unknown");
      }
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// Hands each line of the standard input to the window's thread; the end of the input ends the peer.
void ReadCommands(HWND window) {
  char line[1 << 16];
  std::string command;
  while (command != "end") {
    if (!fgets(line, sizeof line, stdin)) {
      command = "end";
    } else {
      command = line;
      while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) command.pop_back();
    }
    SendMessageA(window, kCommand, 0, reinterpret_cast<LPARAM>(&command));
  }
}

}  // namespace

int main() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  privateFormat = RegisterClipboardFormatA("CF_KAVREL_LISP2");
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = GuardedCallback<PeerWindowProc>;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kWindowClass;
  if (!RegisterClassA(&windowClass)) return 2;
  HWND window = CreateWindowA(kWindowClass, "Kavrel clipboard peer", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                              nullptr, windowClass.hInstance, nullptr);
  if (!window) return 3;
  Answer("ready");
  std::thread reader(ReadCommands, window);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  reader.join();
  return 0;
}
