// Windows tests: the modules inited with a frame, a small Kavrel library of windows whose
// handlers write their events to a log, and access to the native windows behind them.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kernel/value.h"
#include "tests/support/graphics_support.h"
#include "tests/support/kernel_fixture.h"
#include "windows/window.h"

// The texts that WindowTest::Pixel gives for the colours the tests draw with.
constexpr const char* kRedPixel = "255 0 0";
constexpr const char* kGreenPixel = "0 255 0";
constexpr const char* kBluePixel = "0 0 255";
constexpr const char* kWhitePixel = "255 255 255";
constexpr const char* kBlackPixel = "0 0 0";

// The library, evaluated by every WindowTest:
// - (note item ...) adds an entry to the log, (take-log) answers it and starts a new one; errors
//   are noted as (error code culprit);
// - the class win (a subclass of obj-window) notes show, hide, expose, deexpose, activate,
//   deactivate, focus, unfocus, destroy (which then destroys the window), close-box,
//   size-update and position-update (only while `note-geometry` is true) with the window's name,
//   and answers the mouse events with NIL;
// - (make-object class name parent properties) makes, links and opens an instance of a window
//   class, (make-win name parent properties) a win; (open-desktop) opens the
//   desktop window into `desktop`; (doc name v h) opens a document window of 100 x 150 at (h, v)
//   with a close box.
extern const char kWindowLibrary[];

// The library of painting views, evaluated by every PaintTest:
// - the class pw (a subclass of win) notes paint (with the update rect), edit-paint, draw-frame,
//   before-paint, after-paint and copy-offscreen with its name; in paint it raises an error when
//   its slot failing is true, then calls the function in its slot painter; in draw-frame it calls
//   the function in its slot framer, else draws the frame natively;
// - (view name parent properties) makes, links, opens and shows a pw; (top name v h width height)
//   a visible document window of that client size at (h, v) of the desktop, also a pw (the
//   desktop's top 20 pixels lie under the menu bar);
// - (fill colour) paints the view's whole rect; red, green, blue, white name colours.
extern const char kPaintLibrary[];

class WindowTest : public KernelTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Evaluates every form of the text in turn, each under a catch for toplevel as the main loop
  // has it; answers the printed value of the last one ("" for no value).
  std::string Run(const std::string& text);
  // The log as text, emptied.
  std::string Log();
  // The window of the object that a global variable holds.
  ObjWindow* Window(const char* variable);
  HWND Hwnd(const char* variable) { return Window(variable)->nativeWindow.Hwnd(); }
  // Pumps every pending message, as the main loop does at each pass.
  void Pump();
  // Pumps five times 10 ms apart, so that input sent to the system reaches the windows.
  void Settle();
  // Keyboard input as a person gives it, through SendInput: a key's press or release
  // (KEYEVENTF_KEYUP) by virtual key; a press and release, settled; each byte of a text typed as
  // its Latin-1 character, settled.
  void Key(WORD key, DWORD flags);
  void Press(WORD key);
  // A key pressed and released with Ctrl held down, settled.
  void Control(WORD key);
  void Type(const std::string& text);
  // A person drags the bottom-right corner of a window's frame by (dx, dy): the press, the moves
  // and the release come from a thread of their own while this one pumps, as the window's sizing
  // loop runs inside the pump until the release (which must land over the program's windows).
  void DragCorner(HWND window, int dx, int dy);
  // Ends the modules and starts them again with settings changed by `change`: a new frame.
  void Restart(const std::function<void()>& change);
};

// Windows tests that paint: the window library, the paint library, and pixels read back.
class PaintTest : public WindowTest {
 protected:
  void SetUp() override;
  // Pumps every pending message, then answers the log of the paints (without activation, focus
  // and exposure, which other programs on the display change).
  std::string Repaint();
  // The colour of a pixel of a native window's client area, as "r g b" of 8-bit channels.
  static std::string Pixel(HWND hwnd, int x, int y);
};

// The client rect of a window in another window's client coordinates.
RECT ClientRectIn(HWND window, HWND other);
// Fills a rect of the DC with a solid colour.
void FillSolid(HDC dc, const RECT& r, COLORREF colour);
// The pixels of a rect of a DC or of a window's client area, rows top down, each 0x00RRGGBB.
std::vector<uint32_t> DcPixels(HDC source, const RECT& r);
std::vector<uint32_t> ClientPixels(HWND hwnd, const RECT& r);
// The pixels of text as the face ("" for the default) at the size, bold or not, draws it alone: put
// with TextOutA on a white memory DC like the screen's, `width` x `height`, from the pen at `pen` on
// the base line.
std::vector<uint32_t> TextOutPixels(const char* face, int size, bool bold, const std::string& text, int width,
                                    int height, POINT pen);

// The bytes of a handle value; nothing for NIL.
std::optional<std::string> HandleBytesOrNothing(Value handle);

// Mouse input as a person gives it, through SendInput: a move of the pointer to a point of a
// window's client area, in the absolute coordinates of the screen, and the button flags.
INPUT PointerMoveInput(HWND window, int x, int y);
// True when the system took the input.
bool SendPointerTo(HWND window, int x, int y);
bool SendMouseButton(DWORD flags);
// Presses and releases of the left button, all in one input: they carry one time, so the second
// press is a double click however late the program reads them.
bool SendLeftClicks(int count);
