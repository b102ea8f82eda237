// The old edit resource: pictures only, each anchored at a character offset or at the start of a
// line, read into entries that a styled text inserts one after the other.
//
// How a styled text applies one: for the k-th entry (from 0) it puts the caret at OldEditCaret,
// inserts one TAB there, makes a picture record for it (alignment kind 0) from a copy of the
// entry's data (dataSize bytes at dataOffset in the resource) and ends the edit; at the end it lays
// the whole text out again.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct OldEditEntry {
  uint32_t anchor;  // a character offset, or in line mode a line index
  int32_t dataOffset;
  int32_t dataSize;
};

struct OldEditContents {
  bool lineMode = false;
  std::vector<OldEditEntry> entries;
};

// Fewer than 4 bytes give no entries. A negative first i32 means offset mode, with the entries after
// it; else line mode, with the entries from offset 0. Each entry is +0 u32 anchor, +4 u32 size, +8
// the data padded to an even length; the entries stop at the first that runs past the end.
OldEditContents DecodeOldEditResource(const uint8_t* bytes, int32_t size);

// The caret for the k-th entry: its anchor (in line mode the start of that line, a line past the
// last taken as the last) plus k, each earlier picture having added one character, kept within the
// text of textLength characters.
uint32_t OldEditCaret(const OldEditContents& contents, uint32_t k, uint32_t textLength, uint32_t lineCount,
                      const std::function<uint32_t(uint32_t line)>& lineStart);
