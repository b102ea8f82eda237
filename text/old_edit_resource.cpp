// Reading the old edit resource, whose entries stop at the first that runs past its end.
#include "text/old_edit_resource.h"

#include <algorithm>

#include "kernel/byte_cursor.h"

namespace {

// Decodes the resource into entries that refer to their data by offset and size, then turns an
// entry's anchor into a caret.
constexpr int32_t kModeWordSize = 4;
constexpr int32_t kEntryHeader = 8;  // +0 u32 anchor, +4 u32 size

}  // namespace

OldEditContents DecodeOldEditResource(const uint8_t* bytes, int32_t size) {
  OldEditContents contents;
  ByteCursor in(bytes, size);
  if (!in.Has(kModeWordSize)) return contents;
  contents.lineMode = static_cast<int32_t>(in.U32At(0)) >= 0;
  // In line mode the first word is already the first entry's anchor, so it is not skipped.
  if (!contents.lineMode) in.Skip(kModeWordSize);
  while (in.Has(kEntryHeader)) {
    const uint32_t anchor = in.U32At(0);
    // Held in 64 bits so that adding the header and padding cannot wrap; a size of 5 takes 8 + 5 +
    // 1 = 14 bytes.
    const int64_t dataSize = in.U32At(4);
    if (!in.Has(kEntryHeader + dataSize + (dataSize & 1))) break;
    in.Skip(kEntryHeader);
    contents.entries.push_back(OldEditEntry{anchor, static_cast<int32_t>(in.Position()), static_cast<int32_t>(dataSize)});
    in.Skip(dataSize + (dataSize & 1));
  }
  return contents;
}

uint32_t OldEditCaret(const OldEditContents& contents, uint32_t k, uint32_t textLength, uint32_t lineCount,
                      const std::function<uint32_t(uint32_t line)>& lineStart) {
  const uint32_t anchor = contents.entries[k].anchor;
  // Zero lines are tested first, as lineCount - 1 would wrap.
  const uint64_t base = !contents.lineMode ? anchor : lineCount == 0 ? 0 : lineStart(std::min(anchor, lineCount - 1));
  return static_cast<uint32_t>(std::min<uint64_t>(base + k, textLength));
}
