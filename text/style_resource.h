// Style resources: the versioned byte format in which a styled text exports and imports the styles
// of a stretch of its text together with the pictures in it. Every version is read into a neutral
// form (elements and embedded objects) by one walk over a table of every version's layout
// (over ByteCursor, kernel/byte_cursor.h); version 16 is written from one.
//
// How a styled text applies a resource to the stretch [start, end) of its characters:
//   1. contents = ReadStyleResource(handle, end - start). It raises kernel error 13 (the version as
//      culprit) for an unknown version or a damaged resource, before the text changes.
//   2. No elements: nothing else happens (embedded objects included).
//   3. The runs of [start, end) are split as the format asks, one run per element, each at
//      start + element.start; the starts come clamped into [0, end - start] and in order, so a
//      later element with the same start as the one before replaces it.
//   4. For each element a fresh scratch style is filled by FillScratchStyle and merged over the
//      text's base style, then shared through the text's style table.
//   5. For each object k, in order: a new picture (repeatOf < 0) is copied out of the resource at
//      dataOffset (dataSize bytes; deref the handle again after any allocation) and inserted as a
//      picture record at start + offset with its kind; a repeated one (repeatOf < k) gets a record
//      at start + offset sharing the stored picture of object repeatOf, with its own kind. Every
//      offset lies inside the stretch.
// How it writes one for [start, end):
//   elements: StyleElementOf(run style, run start > start ? run start - start : 0, withColour) for
//   the runs from the one holding start to the one holding end - 1 (start = end: the one holding
//   start); pictures: {record start - start, kind, stored picture id} for the picture records
//   starting in [start, end); then WriteStyleResource with a reader of the stored pictures' bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "graphics/rgb_color.h"
#include "graphics/text_state.h"
#include "kernel/heap.h"

class TextStyle;

constexpr int kResourceTabCount = 10;          // tab stops that travel, of a style's twenty
constexpr int kResourceFontNameBytes = kFontNameLength + 1;  // the name bytes and the byte after them
constexpr int16_t kWrittenStyleVersion = 16;
constexpr int32_t kWrittenHeaderSize = 8;      // version, element count, object count
constexpr int32_t kWrittenElementSize = 96;

// One style run of the stretch: its start and the properties its version carries, the rest left
// to the base style. setBits holds the TextStyleProperty bits of those properties.
struct StyleElement {
  uint32_t start = 0;  // from the stretch's start
  uint32_t setBits = 0;
  RGBColor color = {0, 0, 0};
  int16_t style = 0;
  int16_t size = 0;
  uint8_t fontNameLength = 0;
  char fontName[kResourceFontNameBytes] = {};
  int16_t justification = 0;
  int16_t interline = 0;
  int16_t tabPositions[kResourceTabCount] = {};
  uint8_t tabKinds[kResourceTabCount] = {};
  int16_t defaultTab = 0;
  int16_t alineaMargin = 0;
  int16_t leftMargin = 0;
  int16_t rightMargin = 0;
  int16_t topMargin = 0;
  int16_t bottomMargin = 0;
  bool fontByName = false;  // versions 12 on name a font, which ResolveStyleFontNames resolves
};

// One embedded picture.
struct StyleObject {
  uint32_t offset = 0;    // of the picture's character from the stretch's start
  uint8_t kind = 0;       // vertical alignment kind; 0 in the layout without one
  int32_t repeatOf = -1;  // a repeated picture: the index of the earlier object whose picture it shows
  int32_t dataOffset = 0; // a new picture: where its 'PICT' data lies in the resource, and its size
  int32_t dataSize = 0;
};

struct StyleResourceContents {
  int16_t version = 0;
  std::vector<StyleElement> elements;
  std::vector<StyleObject> objects;
};

// Sizes 0 and 12 give 9, 9 gives 7, 10 gives 8, 14 gives 12, others size × 7 / 10.
int16_t MapMacFontSize(int16_t size);

// Parses a resource for a stretch of stretchLength characters: false for an unknown version, a
// resource too short for its version word, counts or sizes past its bytes, a size below -1, a
// repeat index not naming an earlier object or an object outside the stretch. Reads nothing past
// size bytes and needs no language state; font names of versions 12 on are left unresolved.
bool DecodeStyleResource(const uint8_t* bytes, int32_t size, uint32_t stretchLength, StyleResourceContents* contents);

// A name of an installed font (the global Fonts, compared without regard to case) stays; else the
// value of Font-Alist gives the string after the key equal to the name, or failing that after the
// key t, cut to 32 characters; else the name stays.
void ResolveStyleFontNames(StyleResourceContents* contents);

// The contents of a resource handle, font names resolved; an empty handle gives none. Kernel error
// 13 for what DecodeStyleResource refuses, with the version as culprit (NIL when it cannot be read).
StyleResourceContents ReadStyleResource(Handle resource, uint32_t stretchLength);

// Sets on a scratch style the properties the element carries, with their is-set bits: character
// properties (a style mask of all ones with the style), then paragraph properties; the tab stops
// past the ten of the resource are cleared.
void FillScratchStyle(const StyleElement& element, TextStyle* scratch);

// The element that writes a run's style; the colour is black unless withColour.
StyleElement StyleElementOf(const TextStyle& style, uint32_t start, bool withColour);

// A picture record written in a resource.
struct StyleResourcePicture {
  uint32_t offset;   // from the stretch's start
  uint8_t kind;
  int32_t storedId;  // the stored picture: records sharing it share one copy of its data
};

// The 'PICT' bytes of a stored picture.
using StoredPictureBytes = std::function<std::vector<uint8_t>(int32_t storedId)>;

// A version-16 resource: each stored picture's data once, at its first record, later records
// naming that object. At most 32767 pictures are written: a repeat names its object by an i16 index.
std::vector<uint8_t> EncodeStyleResource(const std::vector<StyleElement>& elements,
                                         const std::vector<StyleResourcePicture>& pictures,
                                         const StoredPictureBytes& pictureBytes);
// The same in a new handle; a null handle when it cannot be had.
Handle WriteStyleResource(const std::vector<StyleElement>& elements, const std::vector<StyleResourcePicture>& pictures,
                          const StoredPictureBytes& pictureBytes);
