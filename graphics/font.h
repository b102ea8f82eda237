// Fonts of drawing ports: the guard that gives a port its text state back, the typeface names of
// Mac font numbers, the Win32 font of a text state, and the text methods of windows.
#pragma once

#include <windows.h>

#include <cstdint>

#include "graphics/grafport.h"
#include "kernel/value.h"

// Gives a port its fore colour and text state back at scope end, also when a throw passes. The
// font is not restored but made anew from the state (none when the port had none).
class TextStateSaver {
 public:
  explicit TextStateSaver(GrafPort* port)
      : hold_(port), colour_(port->GetForeColor()), state_(port->textState), hadFont_(port->font != nullptr) {}
  ~TextStateSaver();
  TextStateSaver(const TextStateSaver&) = delete;
  TextStateSaver& operator=(const TextStateSaver&) = delete;

 private:
  PortHold hold_;
  RGBColor colour_;
  TextState state_;
  bool hadFont_;
};

// The installed typefaces, unique, in "string<?" order.
Value EnumerateFonts();

// The Windows typeface of a Mac font number; numbers outside 0-24 give "MS Sans Serif".
const char* GetFontName(int16_t number);
LOGFONTA TextStateToLogFont(const TextState& state);

// Registers the text methods (with-window-style, get-line-height, text-box, draw-string...) on the
// window class.
void DefineFontMethods(Value windowClass);
