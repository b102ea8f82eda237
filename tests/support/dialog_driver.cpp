// Answers the modal dialogs of a test from a thread timer that their modal loop dispatches.
#include "tests/support/dialog_driver.h"

#include <gtest/gtest.h>

#include "kernel/callback_guard.h"

// Polls from a thread timer, because the test's own code is blocked inside the modal call while a
// dialog is up. Each Poll first ends dialogs that outlived their answer, then looks for one new
// dialog, holds it until isReady agrees, and passes it to Answer, which marks, records and
// presses. The timer procedure gets no object, so activeDriver leads it to the driver, which
// limits a thread to one at a time. Failures gather in a list until Wait has stopped the timer and
// reports them.
constexpr UINT kDialogPollMilliseconds = 20;
constexpr int kMaxText = 4096;  // more than any control text of the program's dialogs
const wchar_t kAnsweredProperty[] = L"DialogDriverAnswered";  // marks a dialog already answered

static DialogDriver* activeDriver = nullptr;

static std::string Utf8(const wchar_t* text) {
  // The length -1 makes the size include the final zero: "é" gives 3, for a string of 2 bytes.
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
  return out;
}

static std::string WindowText(HWND window) {
  wchar_t text[kMaxText];
  GetWindowTextW(window, text, kMaxText);
  return Utf8(text);
}

static bool IsDialogClass(HWND window) {
  wchar_t name[16];
  return GetClassNameW(window, name, 16) && lstrcmpW(name, L"#32770") == 0;
}

// Enumeration procedure: stops at the first visible dialog not answered yet.
static BOOL FindNewDialog(HWND window, LPARAM result) {
  if (!IsWindowVisible(window) || !IsDialogClass(window) || GetPropW(window, kAnsweredProperty)) return TRUE;
  *reinterpret_cast<HWND*>(result) = window;
  return FALSE;
}

static SeenDialog Record(HWND dialog) {
  SeenDialog seen;
  seen.caption = WindowText(dialog);
  seen.style = GetWindowLongW(dialog, GWL_STYLE);
  LRESULT defId = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  // Without DC_HASDEFID the low word is no default button, so defaultButton stays 0.
  if (HIWORD(defId) == DC_HASDEFID) seen.defaultButton = LOWORD(defId);
  LOGFONTW font;
  HFONT handle = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  if (handle && GetObjectW(handle, sizeof font, &font)) seen.fontFace = Utf8(font.lfFaceName);
  for (HWND control = GetWindow(dialog, GW_CHILD); control;
       control = GetWindow(control, GW_HWNDNEXT)) {
    int id = GetDlgCtrlID(control);
    seen.texts[id] = WindowText(control);
    wchar_t name[16];
    if (GetClassNameW(control, name, 16) && lstrcmpiW(name, L"Button") == 0)
      seen.buttons.push_back(id);
  }
  return seen;
}

bool SeenDialog::HasButton(int id) const {
  for (int button : buttons)
    if (button == id) return true;
  return false;
}

std::string SeenDialog::Text(int id) const {
  auto found = texts.find(id);
  return found == texts.end() ? std::string() : found->second;
}

DialogDriver::DialogDriver(std::initializer_list<int> presses, DWORD timeout)
    : presses_(presses), timeout_(timeout) {
  if (activeDriver) ADD_FAILURE() << "only one DialogDriver may run at a time";
  activeDriver = this;
  // With no window, SetTimer picks the id itself, and KillTimer needs that id later.
  timer_ = SetTimer(nullptr, 0, kDialogPollMilliseconds, GuardedCallback<OnTimer>);
}

bool DialogDriver::IsActive() { return activeDriver != nullptr; }

DialogDriver::~DialogDriver() {
  if (timer_) Wait();
}

void DialogDriver::Wait() {
  if (timer_) KillTimer(nullptr, timer_);
  timer_ = 0;
  // Clears the pointer only if it is still this driver's, so a later driver is not cut off.
  if (activeDriver == this) activeDriver = nullptr;
  for (const std::string& failure : failures_) ADD_FAILURE() << failure;
  failures_.clear();
}

std::string DialogDriver::Text(int id) const {
  return seen_.empty() ? std::string() : seen_.front().Text(id);
}

void DialogDriver::OnTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (activeDriver) activeDriver->Poll();
}

void DialogDriver::Poll() {
  for (Answered& a : answered_) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms. Dialogs left open by kLeaveOpen are timed here too.
    if (!a.dialog || !IsWindow(a.dialog) || GetTickCount() - a.at <= timeout_) continue;
    failures_.push_back("a dialog was still up " + std::to_string(timeout_) + " ms after its answer");
    EndDialog(a.dialog, 0);
    a.dialog = nullptr;
  }
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), GuardedCallback<FindNewDialog>, reinterpret_cast<LPARAM>(&found));
  if (!found) return;
  // The wait restarts only for a different dialog; one not ready stays unmarked, so the next poll
  // finds it again.
  if (found != waiting_.dialog) waiting_ = {found, GetTickCount()};
  if (!isReady || isReady(found)) return Answer(found);
  if (GetTickCount() - waiting_.at <= timeout_) return;
  failures_.push_back("a dialog was still not ready for its answer " + std::to_string(timeout_) + " ms after it appeared");
  Answer(found);
}

void DialogDriver::Answer(HWND dialog) {
  // Marked before anything else, so that a poll during onDialog, should that dispatch messages,
  // does not answer the dialog twice.
  SetPropW(dialog, kAnsweredProperty, reinterpret_cast<HANDLE>(1));
  answered_.push_back({dialog, GetTickCount()});
  // Recorded before onDialog runs, so changes made there do not show in Seen.
  seen_.push_back(Record(dialog));
  if (onDialog) onDialog(dialog);
  int press = kCloseFromSystemMenu;
  if (nextPress_ < presses_.size()) {
    press = presses_[nextPress_++];
  } else {
    failures_.push_back("an unexpected dialog \"" + seen_.back().caption + "\" was closed");
  }
  if (press == kLeaveOpen) {
    return;
  } else if (press == kCloseFromSystemMenu) {
    // Posted, not sent, so the timer callback returns before the dialog acts on it.
    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (HWND button = GetDlgItem(dialog, press); button && seen_.back().HasButton(press)) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  } else {
    failures_.push_back("the dialog has no button " + std::to_string(press));
    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
}
