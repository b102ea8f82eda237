// Style resources: the versioned byte format in which a styled text exports and imports the styles
// of a stretch of its text together with the pictures in it. Every version is read into a neutral
// form (elements and embedded objects) by one walk over a table of every version's layout
// (over ByteCursor, kernel/byte_cursor.h; text/style_resource_reader.h); version 16 is written from
// one (text/style_resource_writer.h). This header holds what both share.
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

#include "graphics/rgb_color.h"
#include "graphics/text_state.h"

constexpr int kResourceTabCount = 10;          // tab stops that travel, of a style's twenty
constexpr int kResourceFontNameBytes = kFontNameLength + 1;  // the name bytes and the byte after them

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
