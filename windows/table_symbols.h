// The symbols the table widget reads and sends, interned by the init hook of Interfac/Table.
#pragma once

#include "kernel/value.h"

struct TableSymbols {
  // open-time properties
  Value tableMode, bounds, content, cellSize, columnWidths, selectRow, selectOutside, multiSelect, modifiers;
  Value globalProperties, columnProperties, rowProperties, cellProperties;
  // keys of the property lists
  Value color, windowStyle, string, alignment, leftMargin, singleLine, topBorder, bottomBorder, leftBorder;
  Value rightBorder, title, pageBreak, unbreakable, paintCellKey;
  // messages and functions
  Value selectAll, selectRowMessage, selectColumn, paintCell, showCellSelection, gotoText, car;
  Value getDraggable;
};
extern TableSymbols tableSymbols;
