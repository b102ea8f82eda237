// Input kept while language handlers are blocked, posted again once they run.
#include "windows/deferred_input.h"

#include <vector>

#include "kernel/send.h"
#include "windows/frame_window.h"

namespace {

struct KeptMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

std::vector<KeptMessage> kept;

bool IsDeferredInput(UINT message) {
  switch (message) {
    case kMouseRecheckMessage:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_CHAR:
      return true;
    default:
      return false;
  }
}

// A move or a recheck replaces the one kept last for the same window: only the latest counts.
bool Replaces(const KeptMessage& last, HWND hwnd, UINT message) {
  return last.hwnd == hwnd && last.message == message && (message == WM_MOUSEMOVE || message == kMouseRecheckMessage);
}

}  // namespace

void PostKeptInput() noexcept {
  std::vector<KeptMessage> messages;
  messages.swap(kept);
  for (const KeptMessage& m : messages) PostMessageA(m.hwnd, m.message, m.wParam, m.lParam);
}

bool DeferInputWhileBlocked(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!LanguageCallbacksBlocked::Active() || !IsDeferredInput(message)) return false;
  if (!kept.empty() && Replaces(kept.back(), hwnd, message))
    kept.back() = KeptMessage{hwnd, message, wParam, lParam};
  else
    kept.push_back(KeptMessage{hwnd, message, wParam, lParam});
  return true;
}

void DropKeptInput() { kept.clear(); }
