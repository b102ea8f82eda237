// The alert dialogs (module Interfac/KAlert): the executable's dialog resources shown modally.
#include "kernel/alert.h"

#include <cstring>
#include <vector>

#include "kernel/callback_guard.h"
#include "kernel/module.h"
#include "kernel/program.h"
#include "kernel/restore.h"
#include "kernel/send.h"
#include "kernel/session_end.h"
#include "kernel/settings_block.h"

constexpr UINT kTextCodePage = 1252;  // the runtime's texts are Windows-1252, whatever the system's
constexpr int16_t kAlertOk = 1;        // every alert's default button

static char paramBuffers[kAlertParamCount][kAlertParamMax + 1];

namespace {
// The modal loop of an alert; it ends when a callback of the loop parks an exception. The dialog
// learns of it through its initialisation parameter. The alerts on screen form a chain, the
// newest first.
struct AlertLoop : RuntimeModalLoop {
  AlertLoop() : outer(newest) { newest = this; }
  ~AlertLoop() override { newest = outer; }
  void End() noexcept override {
    if (dialog) EndDialog(dialog, 0);
  }
  HWND dialog = nullptr;
  std::string logText;  // the line that stands for the alert in the program's log, when not its texts
  bool closed = false;  // by the end of the session
  AlertLoop* outer;
  static inline AlertLoop* newest = nullptr;
};
}  // namespace

// --- native operations ---

static void SetParam(int index, const char* text, size_t length) {
  if (length > kAlertParamMax) length = kAlertParamMax;
  std::memcpy(paramBuffers[index], text, length);
  paramBuffers[index][length] = 0;
}

void ParamText(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3) {
  const uint8_t* params[kAlertParamCount] = {p0, p1, p2, p3};
  for (int i = 0; i < kAlertParamCount; i++)
    SetParam(i, reinterpret_cast<const char*>(params[i] + 1), params[i][0]);
}

void ParamText(const char* p0, const char* p1, const char* p2, const char* p3) {
  const char* params[kAlertParamCount] = {p0, p1, p2, p3};
  for (int i = 0; i < kAlertParamCount; i++) SetParam(i, params[i], std::strlen(params[i]));
}

std::wstring ReplaceMarkers(std::wstring text, const std::wstring (&params)[kAlertParamCount]) {
  for (int i = 0; i < kAlertParamCount; i++) {
    const wchar_t marker[] = {L'^', static_cast<wchar_t>(L'0' + i), 0};
    const std::wstring& param = params[i];
    size_t at = 0;
    while ((at = text.find(marker, at)) != std::wstring::npos) {
      if (text.size() - 2 + param.size() >= kAlertTextLimit) {
        at += 2;
        continue;
      }
      text.replace(at, 2, param);
      at += param.size();
    }
  }
  return text;
}

static std::wstring Widen(const char* text) {
  wchar_t wide[kAlertParamMax + 1];
  int length = MultiByteToWideChar(kTextCodePage, 0, text, -1, wide, kAlertParamMax + 1);
  return std::wstring(wide, length > 0 ? length - 1 : 0);
}

// Every control with a number other than 0 gets its markers replaced.
static void FillInMarkers(HWND dialog) {
  std::wstring params[kAlertParamCount];
  for (int i = 0; i < kAlertParamCount; i++) params[i] = Widen(paramBuffers[i]);
  for (HWND control = GetWindow(dialog, GW_CHILD); control;
       control = GetWindow(control, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(control) == 0) continue;
    wchar_t text[kAlertTextLimit];
    GetWindowTextW(control, text, kAlertTextLimit);
    SetWindowTextW(control, ReplaceMarkers(text, params).c_str());
  }
}

// An exception parked before the dialog existed ends it as soon as it does.
INT_PTR AlertDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      if (lParam) reinterpret_cast<AlertLoop*>(lParam)->dialog = dialog;
      FillInMarkers(dialog);
      if (ThrowPending()) EndDialog(dialog, 0);
      return TRUE;
    case WM_COMMAND:
      EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

namespace {
// The windows above the frame that it owns, from the frame upwards, up to the first one it does
// not own: the application's floating windows. Those that Disable found enabled are enabled again
// when the scope ends.
class FloatingWindowsDisabled {
 public:
  FloatingWindowsDisabled() = default;
  FloatingWindowsDisabled(const FloatingWindowsDisabled&) = delete;
  FloatingWindowsDisabled& operator=(const FloatingWindowsDisabled&) = delete;
  ~FloatingWindowsDisabled() {
    for (HWND window : disabled_)
      if (IsWindow(window)) EnableWindow(window, TRUE);
  }
  void Disable() {
    if (!DialogOwner) return;
    for (HWND window = GetWindow(DialogOwner, GW_HWNDPREV);
         window && GetWindow(window, GW_OWNER) == DialogOwner;
         window = GetWindow(window, GW_HWNDPREV))
      if (!EnableWindow(window, FALSE)) disabled_.push_back(window);  // it was enabled
  }

 private:
  std::vector<HWND> disabled_;
};
}  // namespace

// A language byte outside the three languages shows the English dialog, never another alert.
static int AlertResource(int16_t base) {
  uint8_t language = PrefSettings.language;
  return language <= kSpanish ? base + language : base;
}

// The texts of a dialog's static controls, markers filled in, one line for the program's log.
static std::string DialogTexts(HWND dialog) {
  std::string texts;
  for (HWND control = GetWindow(dialog, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
    char className[16];
    if (!GetClassNameA(control, className, sizeof className) || _stricmp(className, "Static") != 0) continue;
    wchar_t text[kAlertTextLimit];
    GetWindowTextW(control, text, kAlertTextLimit);
    char narrow[kAlertTextLimit * 2];
    int length = WideCharToMultiByte(kTextCodePage, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    if (length > 1) texts += (texts.empty() ? "" : " ") + std::string(narrow, length - 1);
  }
  return texts;
}

// While the session ends: the log text, or else the alert's texts, go to the program's log, read
// from the dialog made hidden (its resources have no WS_VISIBLE) and destroyed at once; the answer
// is OK.
static int16_t AlertToProgramLog(int16_t base, const char* logText) {
  if (logText) {
    AppendToProgramLog(logText);
    return kAlertOk;
  }
  HWND dialog = CallWin32([&] {
    return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(AlertResource(base)), nullptr,
                              GuardedCallback<AlertDialogProc>, 0);
  });
  if (!dialog) return -1;
  std::string texts = DialogTexts(dialog);
  DestroyWindow(dialog);
  AppendToProgramLog(texts);
  return kAlertOk;
}

void CloseAlertsForSessionEnd() {
  for (AlertLoop* loop = AlertLoop::newest; loop; loop = loop->outer) {
    if (!loop->dialog || loop->closed) continue;
    loop->closed = true;
    AppendToProgramLog(loop->logText.empty() ? DialogTexts(loop->dialog) : loop->logText);
    EndDialog(loop->dialog, kAlertOk);
  }
}

int16_t Alert(int16_t base, const char* logText) {
  if (SessionEnding()) return AlertToProgramLog(base, logText);
  // However the dialog ends: the activation flag back, then the floating windows enabled.
  FloatingWindowsDisabled floating;
  Restore<uint8_t> activation(ActivationAllowed);
  LanguageCallbacksBlocked blocked(LanguageCallbacksBlocked::kAlert);
  ActivationAllowed = 0;
  BroadcastBeforeAlert();
  floating.Disable();
  AlertLoop loop;
  if (logText) loop.logText = logText;
  INT_PTR result = CallWin32([&] {
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(AlertResource(base)), DialogOwner,
                           GuardedCallback<AlertDialogProc>, reinterpret_cast<LPARAM>(&loop));
  });
  return static_cast<int16_t>(result);
}

// --- primitives ---

// Only English and French can be chosen here; Spanish comes from the settings block alone.
static Value PrimSetLanguage(Value language) {
  uint8_t byte = static_cast<uint8_t>(language);
  PrefSettings.language = byte == kFrench ? kFrench : kEnglish;
  return NO_VALUE;
}

// --- module ---

namespace {
class AlertModule : public Module {
 public:
  AlertModule() : Module("Interfac/KAlert") {}
  void Init() override {
    Module::Init();
    DefinePrimitive1("set-language", PrimSetLanguage);
  }
};
AlertModule module;
}  // namespace
Module& InterfacKAlertModule = module;
