// Answers the modal dialogs of a test without a person: records what each shows, presses a button.
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

// What one dialog showed when the driver found it; texts are UTF-8.
struct SeenDialog {
  std::string caption;
  std::map<int, std::string> texts;  // by control number, every control
  std::vector<int> buttons;          // numbers of the push buttons
  int defaultButton = 0;             // 0 when none
  LONG style = 0;
  std::string fontFace;

  bool HasButton(int id) const;
  std::string Text(int id) const;  // "" when no such control
};

// While it lives, a thread timer of the test thread looks for the thread's visible dialogs (class
// "#32770"); it answers each new one with the next press: a control number, whose command it
// posts, kCloseFromSystemMenu, or kLeaveOpen, which records the dialog and leaves it for the
// program to end. A dialog found with no press left, a press of a missing button, or a dialog
// still up `timeout` milliseconds after it was answered (also one that an unexpected dialog
// followed) is closed and fails the test.
class DialogDriver {
 public:
  static constexpr int kCloseFromSystemMenu = 0;
  static constexpr int kLeaveOpen = -1;
  static constexpr DWORD kDefaultTimeout = 10000;

  explicit DialogDriver(std::initializer_list<int> presses, DWORD timeout = kDefaultTimeout);
  explicit DialogDriver(int press) : DialogDriver({press}) {}
  // Expects no dialog: any that appears is closed and fails the test.
  DialogDriver() : DialogDriver(std::initializer_list<int>{}) {}
  ~DialogDriver();
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;

  // Stops answering and reports the failures seen; call it once the modal call has returned.
  void Wait();
  // True while a driver answers the dialogs; the test program's default answerer stands down.
  static bool IsActive();

  // Runs on each dialog found, before it is answered, while the modal call is still under way.
  std::function<void(HWND dialog)> onDialog;
  // A dialog found is answered only once this holds for it (at once when unset); one that is still
  // not ready `timeout` milliseconds after it was found is answered anyway and fails the test.
  std::function<bool(HWND dialog)> isReady;

  const std::vector<SeenDialog>& Seen() const { return seen_; }
  // Text of a control of the first dialog; "" when there was none.
  std::string Text(int id) const;

 private:
  static void OnTimer(HWND, UINT, UINT_PTR, DWORD);
  void Poll();
  void Answer(HWND dialog);

  std::vector<int> presses_;
  size_t nextPress_ = 0;
  DWORD timeout_;
  UINT_PTR timer_ = 0;
  std::vector<SeenDialog> seen_;
  std::vector<std::string> failures_;
  struct Answered {
    HWND dialog;
    DWORD at;
  };
  std::vector<Answered> answered_;  // every dialog answered, and when
  Answered waiting_{nullptr, 0};    // the dialog found not ready yet, and since when
};
