// Reading style resources: any version decoded into the neutral form, font names resolved, and an
// element's properties set on a style (text/style_resource.h describes the format and its use).
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/heap.h"
#include "text/style_resource.h"

class TextStyle;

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
