// A text view's Win32 caret and keyboard focus: whether the view has the focus, whether its caret
// exists and shows, and its height. The state is private; text_caret.cpp alone changes it, with
// the Win32 calls that go with each step.
#pragma once

#include <windows.h>

#include <cstdint>

class TextCaret {
 public:
  bool Focused() const { return focused_; }
  bool Made() const { return made_; }
  int16_t Height() const { return height_; }

  // A view opening has no focus and no caret.
  void ForgetOnOpen();
  // The text set anew: no caret height known and none shown.
  void ForgetShape();
  void Focus();
  void Unfocus();
  // Creates the caret of the window, hidden.
  void Create(HWND window, int16_t height);
  // Creates it again with another height.
  void Reshape(HWND window, int16_t height);
  void Hide(HWND window);
  void Show(HWND window);
  // Whether it shows at the point already: placing it there again would hide, move and show it,
  // each a call to the window system, and draw it twice, for nothing.
  bool ShownAt(int x, int y) const;
  void Destroy(HWND window);

 private:
  bool focused_ = false;
  bool made_ = false;
  bool shown_ = false;
  int16_t height_ = 0;
};
