// The steps of a text view's Win32 caret and focus.
#include "text/text_caret.h"

void TextCaret::ForgetOnOpen() { focused_ = made_ = false; }

void TextCaret::ForgetShape() {
  height_ = 0;
  shown_ = false;
}

void TextCaret::Focus() { focused_ = true; }

void TextCaret::Unfocus() { focused_ = false; }

void TextCaret::Create(HWND window, int16_t height) {
  height_ = height;
  CreateCaret(window, nullptr, 1, height_);
  made_ = true;
  // CreateCaret leaves the new caret hidden, so the flag must say so, or the next Show would do
  // nothing.
  shown_ = false;
}

void TextCaret::Reshape(HWND window, int16_t height) {
  DestroyCaret();
  height_ = height;
  CreateCaret(window, nullptr, 1, height_);
}

// HideCaret calls add up in Win32, each needing its own ShowCaret; testing shown_ keeps the two
// paired however often Hide runs.
void TextCaret::Hide(HWND window) {
  if (made_ && shown_) {
    HideCaret(window);
    shown_ = false;
  }
}

void TextCaret::Show(HWND window) {
  if (made_ && !shown_) {
    ShowCaret(window);
    shown_ = true;
  }
}

bool TextCaret::ShownAt(int x, int y) const {
  POINT at;
  return made_ && shown_ && GetCaretPos(&at) && at.x == x && at.y == y;
}

void TextCaret::Destroy(HWND window) {
  if (!made_) return;
  // Goes before made_ is cleared, since Hide does nothing without it.
  Hide(window);
  DestroyCaret();
  made_ = false;
}
