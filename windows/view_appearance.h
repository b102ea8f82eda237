// How a view looks: its transition effect, click zone, window style, colours, frame, the pushed
// and default marks, and how it paints over what lies behind it. The state is private and
// view_appearance.cpp alone changes it; other files read it here and ask there for a change.
#pragma once

#include <cstdint>

#include "graphics/rgb_color.h"
#include "kernel/value.h"

class TextStyle;

// The single text style a window style names (none for NIL or a list), and the background a colour
// value names (white for NIL); a symbol goes through the program's symbolic-font or symbolic-color.
TextStyle* SingleTextStyleOf(Value style);
RGBColor BackgroundOf(Value colorRef);

class ViewAppearance {
 public:
  Value Effect() const { return effect_; }
  // NIL for the whole rect, else an oval (a rect list), a line (two points) or a polygon.
  Value ClickZone() const { return clickZone_; }
  Value WindowStyle() const { return windowStyle_; }
  // The window style when that is a single style; null for NIL or a list.
  TextStyle* SingleTextStyle() const { return textStyle_; }
  // The colour value as the application gave it, and the background colour it names.
  Value ColorRef() const { return colorRef_; }
  const RGBColor& Background() const { return background_; }
  const RGBColor& ColorHilight() const { return colorHilight_; }
  const RGBColor& ColorShadow() const { return colorShadow_; }
  const RGBColor& ColorDisabled() const { return colorDisabled_; }
  bool HasFrame() const { return hasFrame_ != 0; }
  // 0 plain, 1 thin bevel, 2 thick bevel.
  int16_t FrameKind() const { return frameKind_; }
  int16_t FrameThickness() const { return frameThickness_; }
  // The pen the frame is drawn with: its thickness, or 1 for a default view without one.
  int16_t FramePen() const { return frameThickness_ == 0 && isDefault_ ? 1 : frameThickness_; }
  bool IsDefault() const { return isDefault_ != 0; }
  bool IsPushed() const { return pushed_ != 0; }
  bool Erases() const { return erase_ != 0; }
  bool IsOpaque() const { return opaque_ != 0; }
  bool IsTransparent() const { return transparent_ != 0; }

  // The Values, for the collector; the single text style too.
  void Mark() const;

  void SetEffect(Value effect);
  void SetClickZone(Value zone);
  // The style and the colour value are kept as given, and what they name is set apart: naming may
  // run the program's symbolic-font or symbolic-color, which may destroy the view, and a bad
  // value raises its error with the value kept and the text style or background as it was.
  void SetWindowStyle(Value style);
  void SetSingleTextStyle(TextStyle* style);
  void SetColourValue(Value colorRef);
  // True when the background changed.
  bool SetBackground(const RGBColor& c);
  void SetColorHilight(const RGBColor& c);
  void SetColorShadow(const RGBColor& c);
  void SetColorDisabled(const RGBColor& c);
  void SetFrame(bool flag);
  void SetFrameKind(int16_t kind);
  void SetFrameThickness(int16_t thickness);
  void SetDefault(bool flag);
  // The mark alone: moving the content or repainting is the caller's.
  void SetPushed(bool flag);
  void SetErase(bool flag);
  void SetOpaque(bool flag);
  void SetTransparent(bool flag);

 private:
  Value effect_ = NIL;
  Value clickZone_ = NIL;
  Value windowStyle_ = NIL;
  TextStyle* textStyle_ = nullptr;
  RGBColor background_ = {65535, 65535, 65535};
  Value colorRef_ = NIL;
  RGBColor colorHilight_ = {65535, 65535, 65535};
  RGBColor colorShadow_ = {32768, 32768, 32768};
  RGBColor colorDisabled_ = {32768, 32768, 32768};
  uint8_t hasFrame_ = 0;
  uint8_t erase_ = 0;
  uint8_t opaque_ = 0;
  uint8_t transparent_ = 0;
  uint8_t isDefault_ = 0;
  uint8_t pushed_ = 0;
  int16_t frameKind_ = 0;
  int16_t frameThickness_ = 0;
};
