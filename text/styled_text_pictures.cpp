// Pictures and blank spaces in styled text: each covers one TAB character through a record of the
// linked-object buffer, a picture's data kept in the picture file.
#include <vector>

#include "graphics/picture.h"
#include "text/picture_file.h"
#include "text/styled_text.h"

LinkedObjectRecord ObjText::PictureRecord(Handle picture, uint32_t start, uint32_t end, uint8_t kind) {
  LinkedObjectRecord r = {static_cast<int32_t>(start), static_cast<int32_t>(end), NIL, 0, 0, 0, kind, 0};
  if (!picture) {
    r.flags = kLinkedNoPicture;
    return r;
  }
  std::vector<int32_t> ids;
  for (uint32_t i = 0; i < linked.Count(); i++) {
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
  record.start = static_cast<int32_t>(selection.Start() - 1);
  record.end = static_cast<int32_t>(selection.Start());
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
  RelayoutParagraph(FindLineOfOffset(selection.Start() - 1));
  if (autoScroll) AutoScrollToSelection();
  PlaceCaret();
  KeepScrollWithinText();
}

void ObjText::DrawPicture(const LinkedObjectRecord& record, int32_t dx, int32_t dy) {
  Handle data = StoredPictureData(record.pictureId);
  if (!data) return;
  const Point p = LinkedObjectPosition(record, true);
  DrawImageAt(this, data, p.h + dx, p.v + dy, 1, 1, RunStyle(RunOfOffset(record.start))->color);
}
