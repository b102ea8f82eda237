// Pictures and blank spaces in styled text: each covers one TAB character through a record of the
// linked-object buffer, a picture's data kept in the picture file.
#include <algorithm>
#include <cstring>

#include "graphics/picture.h"
#include "kernel/memory.h"
#include "kernel/number.h"
#include "text/picture_file.h"
#include "text/styled_text.h"

uint32_t ObjText::InsertLinkedRecord(const LinkedObjectRecord& record) {
  uint32_t at = 0;
  while (at < linkedCount && LinkedRecord(at).end <= record.start) at++;
  if (linkedCount == linkedCapacity) {
    const uint32_t capacity = std::min<uint32_t>(ProgressiveGrowth(linkedCapacity), UINT16_MAX);
    if (capacity <= linkedCount) RaiseError(kErrMemory, NIL);
    Value grown = NewRawBlock(capacity * kLinkedRecordSize);
    if (linkedCount) memcpy(DataOf(grown) + 4, DataOf(linkedBuffer) + 4, linkedCount * kLinkedRecordSize);
    linkedBuffer = grown;
    linkedCapacity = static_cast<uint16_t>(capacity);
  }
  uint8_t* data = DataOf(linkedBuffer) + 4;
  memmove(data + (at + 1) * kLinkedRecordSize, data + at * kLinkedRecordSize, (linkedCount - at) * kLinkedRecordSize);
  linkedCount++;
  SetLinkedRecord(at, record);
  return at;
}

LinkedObjectRecord ObjText::PictureRecord(Handle picture, uint32_t start, uint32_t end, uint8_t kind) {
  LinkedObjectRecord r = {static_cast<int32_t>(start), static_cast<int32_t>(end), NIL, 0, 0, 0, kind, 0};
  if (!picture) {
    r.flags = kLinkedNoPicture;
    return r;
  }
  std::vector<int32_t> ids;
  for (uint32_t i = 0; i < linkedCount; i++) {
    const LinkedObjectRecord other = LinkedRecord(i);
    if (!(other.flags & kLinkedNoPicture)) ids.push_back(other.pictureId);
  }
  const StoredPicture stored = StorePicture(picture, ids);
  r.pictureId = stored.id;
  r.width = stored.width;
  r.height = stored.height;
  return r;
}

uint32_t ObjText::AddPictureRecord(Handle picture, uint32_t start, uint32_t end, uint8_t kind) {
  return InsertLinkedRecord(PictureRecord(picture, start, end, kind));
}

void ObjText::InsertTabHolding(LinkedObjectRecord record) {
  const uint8_t tab = '\t';
  InsertText(&tab, 1, false);
  record.start = static_cast<int32_t>(selStart - 1);
  record.end = static_cast<int32_t>(selStart);
  InsertLinkedRecord(record);
}

void ObjText::InsertPicture(Handle picture, int16_t spaceWidth) {
  // Stored first: a picture that cannot be stored leaves the text as it was.
  LinkedObjectRecord record = PictureRecord(picture, 0, 0, 0);
  if (!picture) record.width = spaceWidth;
  BeginEdit();
  DeleteSelection();
  InsertTabHolding(record);
  EndEdit();
  if (!lineUpdate) return;
  HideTextCaret();
  RelayoutParagraph(FindLineOfOffset(selStart - 1));
  if (autoScroll) AutoScrollToSelection();
  PlaceCaret();
}

void ObjText::DrawPicture(const LinkedObjectRecord& record, int32_t dx, int32_t dy) {
  Handle data = StoredPictureData(record.pictureId);
  if (!data) return;
  const Point p = LinkedObjectPosition(record, true);
  DrawImageAt(this, data, p.h + dx, p.v + dy, 1, 1, RunStyle(RunOfOffset(record.start))->color);
}
