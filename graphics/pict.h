// QuickDraw pictures (PICT version 1 and 2): the walk over picture data that maps the picture's
// frame onto a destination rect and hands every operation to a table of procedures.
//
// The walk (PlayPicture, pict.cpp) and the pixel-image readers (pict_pixels.cpp) are plain code
// over bytes: every read goes through PictReader, whose damage (ByteDataEnd) ends the walk with
// code 1, and pixel images reach the table's BitsProc as DIB-ready rows (PictBits). Drawing
// is only a table of procedures on top; the inspection tables live in pict_tables.cpp.
// Everything one walk keeps lives in its PictWalkState, which every procedure is handed, so that a
// walk begun inside another's procedure changes nothing of the outer one. DrawPicture (pict_draw.h)
// draws a walk on the DC of the current PortState; a picture's clips stay within the DC's clip
// region at the walk's start, which comes back at its end. RGBColor is declared alone in
// rgb_color.h, so that byte-level code needs no GDI.
#pragma once

#include <windows.h>

#include <cstdint>

#include "graphics/rgb_color.h"

// Ends a walk: the code says why, the value what (the opcode for an unhandled one).
struct KEr_Picture {
  int16_t code;
  int32_t value;
};

enum PictErrorCode : int16_t {
  kPictDataEnd = 1,     // the data ends before the end opcode, or a size or length is impossible
  kPictBadOpcode = 4,   // an opcode the walk does not handle
  kPictBadPixMap = 5,   // pixel-image fields that describe no image the readers can hold
  kPictNoMemory = 8,    // no memory for a pixel or row buffer
};

// Shape verbs: the low three bits of the shape opcodes.
enum PictVerb : int { kPictFrame = 0, kPictPaint = 1, kPictErase = 2, kPictInvert = 3, kPictFill = 4 };

// One pixel image, converted into rows that a DIB can take as they are: top-down, each row `stride`
// bytes (a multiple of 4). Indexed images keep their indexes (2-bit ones widened to 4 bits) and
// come with their colour table; 16-bit images arrive as blue-green-red bytes, 32-bit ones as
// blue-green-red or blue-green-red-alpha.
struct PictBits {
  int16_t mode;            // transfer mode after the table's override and the walk's picture mode
  RECT destRect;           // in picture coordinates, not mapped
  int32_t stride;
  int32_t byteCount;       // stride × height
  int16_t pixelSize;       // as stored: 1, 2, 4, 8, 16 or 32
  uint8_t* rows;           // owned by the walk; valid during the call only
  int32_t width;
  int32_t height;
  int32_t colorCount;      // 0 for direct images
  const RGBColor* colors;
  int16_t componentCount;  // bytes per pixel of direct rows (3 or 4); 1 for indexed images
};

// How picture coordinates become destination coordinates: set by the walk's opening, moved by the
// origin opcode and scaled by the header's source rect.
struct PictFrameMapping {
  int32_t pictLeft = 0, pictTop = 0;
  int32_t destLeft = 0, destTop = 0;
  bool scaled = false;
  int32_t destWidth = 1, destHeight = 1;
  int32_t pictWidth = 1, pictHeight = 1;
  bool offset = false;

  int32_t H(int32_t x) const;
  int32_t V(int32_t y) const;
};

// The state of one walk, handed to every procedure: its frame mapping and the transfer mode that,
// while not -1, replaces the mode of every pixel image (the data keeps its own). A table that keeps
// state of its own for a walk (the drawing's pen and clip, an inspection's findings) derives it from
// this struct, passes it to PlayPicture and casts the procedures' argument back to it.
struct PictWalkState {
  PictFrameMapping mapping;
  int16_t pictureMode = -1;
};

// The procedures a walk calls. A null entry is skipped (its operands are still consumed). Rects and
// points are in destination coordinates unless said otherwise.
struct PictProcs {
  void (*LineProc)(PictWalkState& walk, int32_t x, int32_t y) = nullptr;
  void (*RectProc)(PictWalkState& walk, int verb, const RECT& rect) = nullptr;
  // The oval size is in picture units, not mapped.
  void (*RRectProc)(PictWalkState& walk, int verb, const RECT& rect, int16_t ovalWidth, int16_t ovalHeight) = nullptr;
  void (*OvalProc)(PictWalkState& walk, int verb, const RECT& rect) = nullptr;
  void (*ArcProc)(PictWalkState& walk, int verb, const RECT& rect, int16_t startAngle, int16_t arcAngle) = nullptr;
  // The points live only during the call.
  void (*PolyProc)(PictWalkState& walk, int verb, int16_t count, const POINT* points) = nullptr;
  void (*BitsProc)(PictWalkState& walk, const PictBits& bits) = nullptr;
  void (*BeginProc)(PictWalkState& walk) = nullptr;
  void (*EndProc)(PictWalkState& walk) = nullptr;
  void (*MoveToProc)(PictWalkState& walk, int32_t x, int32_t y) = nullptr;
  void (*ClipProc)(PictWalkState& walk, RECT clip, RECT destination) = nullptr;
  void (*PenSizeProc)(PictWalkState& walk, int16_t width, int16_t height) = nullptr;
  void (*PenModeProc)(PictWalkState& walk, int16_t mode) = nullptr;
  void (*PenPatProc)(PictWalkState& walk, const uint8_t* pattern) = nullptr;   // 8 bytes
  void (*FillPatProc)(PictWalkState& walk, const uint8_t* pattern) = nullptr;  // 8 bytes
  void (*ForeColorProc)(PictWalkState& walk, const RGBColor& color) = nullptr;
  void (*BackColorProc)(PictWalkState& walk, const RGBColor& color) = nullptr;
  void (*ErrorProc)(PictWalkState& walk, int16_t code, int32_t value) = nullptr;
  int16_t modeOverride = -1;  // written into every pixel map's mode word during the walk; -1 none
  uint16_t flags = 0;         // kPictAnyResolution
};

constexpr uint16_t kPictAnyResolution = 0x0001;  // a header resolution other than 72 dpi is no error

// Walks `length` bytes of picture data with the walk's state (its mapping is set by the walk). The
// data is written to only when the table has a mode override. Errors end the walk and reach the
// table's ErrorProc; a bad opening calls no procedure but ErrorProc.
void PlayPicture(uint8_t* data, int32_t length, const RECT& destination, const PictProcs& procs,
                 PictWalkState& walk);
// The same with a state of its own and no picture mode.
void PlayPicture(uint8_t* data, int32_t length, const RECT& destination, const PictProcs& procs);
