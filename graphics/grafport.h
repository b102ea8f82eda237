// The drawing port, the one current-port record, and the guards that make a port current.
//
// Graphics code reaches views only through `GrafPort` operations. A port becomes current only
// through a `PortSaver`; the guards that hold a port are `PortHold`s, emptied when the port goes.
#pragma once

#include <windows.h>

#include <cstdint>

#include "graphics/color.h"
#include "graphics/point.h"
#include "graphics/rect.h"
#include "graphics/text_state.h"
#include "kernel/persist.h"

struct PatternBrush;
class GrafPort;
class TextStyle;

// Which port is current, the DC it draws into and where its local (0, 0) lies in that DC.
struct PortState {
  GrafPort* port;        // whose coordinates, clip and fore colour drawing uses
  GrafPort* renderPort;  // set while a view tree is rendered into an offscreen or a printout
  GrafPort* dcOwner;     // the port whose BeginDrawing prepared the DC
  HDC hdc;
  int32_t originH;
  int32_t originV;
  POINT oldWindowOrigin;    // the DC's window origin before BeginDrawing
  RGBColor savedForeColor;  // in a saved copy: the fore colour of the port current then
  uint8_t releaseDC;        // hdc came from GetDC or GetWindowDC and is given back by EndDrawing
};

// All zero at start; changed only through PortSaver guards and by code that renders a view tree.
extern PortState CurrentPortState;
inline HDC CurrentDC() { return CurrentPortState.hdc; }

// Everything that can be drawn into: windows and views derive from it, offscreens are one.
class GrafPort : public ObjInterface {
 public:
  bool IsGrafPort() const override { return true; }
  // The port owns its font.
  ~GrafPort() override;

  // --- port operations ---
  // Saves the PortState into the save area, ends drawing on the current port and makes this one
  // current; with a drawing view, this port is drawn through that view.
  virtual void SetPort(PortState* saveArea, GrafPort* drawingView) = 0;
  virtual void ResetClip();
  virtual void ClipRect(const Rect& r);
  // Takes the region over: it is deleted whatever happens.
  virtual void ClipRegion(HRGN region);
  virtual int32_t GetTransferMode() { return transferMode; }
  virtual int16_t GetPictureModeOverride() { return -1; }
  // Window ports answer the window DC they draw into and give it back; others have none.
  virtual HDC FetchWindowDC() { return nullptr; }
  virtual void ReleaseWindowDC(HDC) {}
  // A point of this port in the coordinates of another port; the same point for ports that are
  // not windows.
  virtual Point MapPointTo(GrafPort*, Point p) { return p; }
  // Applies the port's own text style (a window's text style or window style); ports that are
  // not windows have none.
  virtual void ApplyOwnTextStyle() {}
  // Invalidation: a rect of the port, its view rect, marking the offscreen caches when asked;
  // the flag asks for the caches' copy to the screen. Ports that are not windows keep no caches
  // and are never repainted.
  virtual void InvalRect(const Rect&, bool /*markOffscreens*/ = true, bool /*flag*/ = false) {}
  virtual void InvalView() {}
  virtual void ValidRect(const Rect&) {}
  // Calls the function with this port current: a window draws through its offscreen cache when it
  // has one and `throughOffscreen` asks for it, else on the screen clipped to itself; with system
  // drawing it may cover its whole top-level window.
  virtual Value WithDrawing(Value function, bool throughOffscreen);
  virtual Value WithSystemDrawing(Value function);

  // Prepares the PortState's DC for this port: origin, palette, pen, text alignment, font, clip.
  void BeginDrawing();
  // Undoes BeginDrawing and gives back a window DC.
  void EndDrawing();
  // Ends drawing on the current port and makes the saved state current again.
  static void RestorePort(const PortState& saved);

  RGBColor GetForeColor() const { return foreColor; }
  // The fore colour, the pen colour and the DC's text colour.
  void RGBForeColor(RGBColor colour);
  // Selects a new pen made from `pen` into the current DC and deletes the one it replaces.
  void ApplyPen();
  // Stores the mode and invalidates the whole port.
  void SetTransferMode(int32_t mode);
  // The pixel with each 8-bit channel times 256.
  RGBColor GetCPixel(int32_t h, int32_t v);
  Value WithForeColor(Value colour, Value function);

  // --- pens and patterns ---
  void PenSize(int16_t width);
  void PenMode(int16_t code);
  Value WithPattern(int16_t resourceId, int16_t index, Value function);

  // --- shapes, on the current DC in this port's coordinates ---
  void MoveTo(int32_t h, int32_t v);
  void Move(int32_t dh, int32_t dv);
  void LineTo(int32_t h, int32_t v);
  void Line(int32_t dh, int32_t dv);
  void FrameRect(const Rect& r);
  void FrameOval(const Rect& r);
  void FrameRoundRect(const Rect& r, int16_t ovalWidth, int16_t ovalHeight);
  void FrameArc(const Rect& r, int16_t start, int16_t arc);
  // A null colour paints with the port's pattern.
  void PaintRect(const Rect& r, const RGBColor* colour);
  void PaintOval(const Rect& r, const RGBColor* colour);
  void PaintRoundRect(const Rect& r, int16_t ovalWidth, int16_t ovalHeight, const RGBColor* colour);
  void PaintArc(const Rect& r, int16_t start, int16_t arc, const RGBColor* colour);
  void EraseRect(const Rect& r);
  void EraseOval(const Rect& r);
  void InvertRect(const Rect& r);
  void InvertOval(const Rect& r);
  void FillRectDim(const Rect& r);
  void FramePoly(Value polygon);
  void PaintPoly(Value polygon);

  // --- text, on the current DC unless said otherwise ---
  // The style's colour, typeface and size from its basis chain, its style bits over the state's;
  // a new font is made, selected and kept, the previous one deleted.
  void ApplyTextStyle(const TextStyle* style);
  // A list applies each element in order, NIL nothing, any other value its style.
  void ApplyTextStyles(Value styles);
  // Of the font selected in the current DC.
  int16_t GetLineHeight();
  int16_t GetLineAscent();
  // With this port current and the styles applied for the call.
  int16_t GetStyleLineHeight(Value styles);
  int16_t GetStyleLineAscent(Value styles);
  // Of the code's low 8 bits, with this port current.
  int16_t CharWidth(int16_t code);
  // Of the first `count` characters, capped at 32767.
  int16_t TextWidth(const char* text, uint16_t count);
  int16_t StyleTextWidth(const char* text, uint16_t count, Value styles);
  // The height of the text wrapped at blanks to the width, in the port's own text style.
  int16_t GetTextHeight(const char* text, uint16_t width);
  // Draws the text in the rect, wrapped at blanks unless noWrap, aligned by the code: 0-2 top,
  // 3-6 centred, 7 and above bottom; then 0 left, 1 centred, other codes right (after subtracting
  // 4 or 8).
  void TextBox(const char* text, const Rect& r, int16_t align, bool noWrap);
  // Draws at the pen position, which advances. Here and in TextBox each character advances by the
  // width TextWidth measures, whatever the device's own advance.
  void DrawString(const char* text);
  // Sends the message to the receiver with the styles applied, and gives the text state back.
  Value WithTextStyle(Value styles, Value receiver, Value message);

  uint8_t closedShapes = 1;  // frame-poly closes polygons back to their first point
  HDC hdc = nullptr;         // the port's own memory DC (offscreens only)
  PatternBrush* patternBrush = nullptr;  // null: the built-in black pattern
  int32_t transferMode = SRCCOPY;
  RGBColor foreColor = {0, 0, 0};
  TextState textState;
  HFONT font = nullptr;  // null leaves the DC's font
  LOGPEN pen = {PS_INSIDEFRAME, {1, 1}, RGB(0, 0, 0)};
  int16_t bkMode = TRANSPARENT;  // the background mode strings are drawn in
  Rect rect = {0, 0, 0, 0};       // the port's bounds in its own coordinates
  Rect dirtyRect = {0, 0, 0, 0};  // what is still to be redrawn into an offscreen cache

 protected:
  // The steps every SetPort begins with: save the state and end drawing on the current port.
  static void SuspendCurrentPort(PortState* saveArea);
};

// A scope's hold on a port. A port deleted while holds name it (a language handler destroyed its
// window) empties them, so that the scopes' ends leave it alone.
class PortHold {
 public:
  explicit PortHold(GrafPort* port);
  virtual ~PortHold();
  PortHold(const PortHold&) = delete;
  PortHold& operator=(const PortHold&) = delete;
  GrafPort* Port() const { return port_; }
  // From the port's destructor: the current state and every hold stop naming the port, and a
  // window DC drawn into for it is given back at once.
  static void ForgetPort(const GrafPort* port);

 protected:
  virtual void Forget(const GrafPort* port);

 private:
  GrafPort* port_;
  PortHold* outer_;
  static inline PortHold* innermost_ = nullptr;
};

// Makes a port current for the life of the scope and gives the previous state back after, also
// when a throw passes or the port was deleted meanwhile.
class PortSaver : private PortHold {
 public:
  // Saves the state and clears the port fields, for code that fills the PortState by hand.
  PortSaver();
  explicit PortSaver(GrafPort* port, GrafPort* drawingView = nullptr);
  ~PortSaver() override;

 private:
  void Forget(const GrafPort* port) override;
  PortState saved_;
  bool suspended_;  // the saved port's drawing was ended, so its DC is fetched again at the end
};

// Gives a port its fore colour back at scope end.
class ForeColorSaver {
 public:
  explicit ForeColorSaver(GrafPort* port) : hold_(port), colour_(port->GetForeColor()) {}
  ~ForeColorSaver() {
    if (GrafPort* port = hold_.Port()) port->RGBForeColor(colour_);
  }
  ForeColorSaver(const ForeColorSaver&) = delete;
  ForeColorSaver& operator=(const ForeColorSaver&) = delete;

 private:
  PortHold hold_;
  RGBColor colour_;
};

// A window's native window is going: a DC of it that the current state draws into is given back
// now, before the system takes it back and hands it to another window.
void ReleaseDCOfWindow(HWND window);

// The port behind a language object: kernel error 69 when the object has no native peer, 2 when
// the value is no object or its peer is no port.
GrafPort* ValueToPort(Value object);
// The port current drawing goes to: the current port, else the owner of the DC; null when none.
GrafPort* CurrentDrawingPort();
