// Styled text and style resources: the runs and pictures of a stretch written as a resource, a
// resource applied to a stretch, and the pictures of an old edit resource inserted.
#include <algorithm>
#include <cstring>
#include <memory>

#include "kernel/error.h"
#include "kernel/pin_table.h"
#include "text/old_edit_resource.h"
#include "text/picture_file.h"
#include "text/style_resource_reader.h"
#include "text/style_resource_writer.h"
#include "text/styled_text.h"

namespace {

// A new handle holding size bytes of a handle from an offset; the source is locked only after the
// allocation, which may move it.
Handle CopyOutOf(Handle source, int32_t offset, int32_t size) {
  Handle copy = NewHandleOrError(size);
  HandleLock from(source);
  HandleLock to(copy);
  memcpy(to.Address(), static_cast<const uint8_t*>(from.Address()) + offset, static_cast<size_t>(size));
  return copy;
}

}  // namespace

Handle ObjText::WriteStyleResourceOf(uint32_t start, uint32_t end, bool withColour) {
  end = std::min(end, buffer.Length());
  start = std::min(start, end);
  const uint32_t first = RunOfOffset(start), last = end > start ? RunOfOffset(end - 1) : first;
  std::vector<StyleElement> elements;
  for (uint32_t i = first; i <= last; i++)
    elements.push_back(StyleElementOf(*RunStyle(i), RunStart(i) > start ? RunStart(i) - start : 0, withColour));
  std::vector<StyleResourcePicture> pictures;
  for (uint32_t i = 0; i < linked.Count(); i++) {
    const LinkedObjectRecord r = LinkedRecord(i);
    const uint32_t at = static_cast<uint32_t>(r.start);
    if (!(r.flags & kLinkedNoPicture) && at >= start && at < end)
      pictures.push_back(StyleResourcePicture{at - start, r.alignment, r.pictureId});
  }
  return WriteStyleResource(elements, pictures, [](int32_t id) {
    std::vector<uint8_t> bytes;
    Handle data = StoredPictureData(id);
    const int32_t size = GetHandleSize(data);
    if (size > 0) {
      HandleLock lock(data);
      const uint8_t* p = static_cast<const uint8_t*>(lock.Address());
      bytes.assign(p, p + size);
    }
    return bytes;
  });
}

void ObjText::ApplyStyleResource(Handle resource, uint32_t start, uint32_t end) {
  end = std::min(end, buffer.Length());
  start = std::min(start, end);
  const StyleResourceContents contents = ReadStyleResource(resource, end - start);
  if (contents.elements.empty()) return;

  // Each element's properties over the text's base style; equal starts leave the later one. The
  // styles made here copy the base style's properties, which the pin keeps alive while the runs
  // change: the base style may lose its last run meanwhile.
  ValuePin baseProperties;
  baseProperties.Set(RunStyle(0)->properties);
  std::vector<std::unique_ptr<TextStyle>> styles;
  std::vector<std::pair<uint32_t, const TextStyle*>> styled;
  for (const StyleElement& e : contents.elements) {
    TextStyle scratch;
    FillScratchStyle(e, &scratch);
    styles.push_back(std::make_unique<TextStyle>());
    styles.back()->CopyStyleFrom(*RunStyle(0));
    styles.back()->Merge(scratch, kMergeParagraph | kMergeCharacter);
    styled.emplace_back(start + e.start, styles.back().get());
  }
  ApplyStyleRuns(start, end, styled);

  // The pictures, each over its character; a picture placed where a picture or space already is
  // replaces it. An empty picture shows nothing and is left out, with its repeats.
  std::vector<LinkedObjectRecord> made(contents.objects.size());
  for (size_t k = 0; k < contents.objects.size(); k++) {
    const StyleObject& o = contents.objects[k];
    const uint32_t at = start + o.offset;
    if (at >= end) continue;
    LinkedObjectRecord record;
    if (o.repeatOf < 0) {
      if (o.dataSize <= 0) continue;
      OwnedHandle copy(CopyOutOf(resource, o.dataOffset, o.dataSize));
      record = PictureRecord(copy.Get(), at, at + 1, o.kind);
    } else {
      record = made[o.repeatOf];
      if (record.end == 0) continue;
      record.start = static_cast<int32_t>(at);
      record.end = static_cast<int32_t>(at + 1);
      record.alignment = o.kind;
    }
    made[k] = record;
    uint32_t replaced = 0;
    while (replaced < linked.Count() &&
           !(LinkedRecord(replaced).start == record.start && LinkedRecord(replaced).object == NIL))
      replaced++;
    // The new record goes in before the one it replaces, which then goes: a picture both show
    // stays stored.
    InsertLinkedRecord(record);
    if (replaced + 1 < linked.Count()) RemoveLinkedRecord(replaced + 1);
  }
  if (lineUpdate) InvalFromLine(FindLineOfOffset(start));
}

void ObjText::ApplyOldEditResource(Handle resource) {
  const int32_t size = GetHandleSize(resource);
  OldEditContents contents;
  if (size > 0) {
    HandleLock lock(resource);
    contents = DecodeOldEditResource(static_cast<const uint8_t*>(lock.Address()), size);
  }
  for (uint32_t k = 0; k < contents.entries.size(); k++) {
    const OldEditEntry& entry = contents.entries[k];
    if (entry.dataSize <= 0) continue;
    OwnedHandle copy(CopyOutOf(resource, entry.dataOffset, entry.dataSize));
    LinkedObjectRecord record = PictureRecord(copy.Get(), 0, 0, 0);
    const uint32_t caret =
        OldEditCaret(contents, k, buffer.Length(), lines.Count(),
                     [this](uint32_t line) { return static_cast<uint32_t>(lines[line].start); });
    SetCaret(caret);
    BeginEdit();
    InsertTabHolding(record);
    EndEdit();
  }
  if (!lineUpdate) return;
  HideTextCaret();
  LayoutFrom(0);
  InvalAllText();
  PlaceCaret();
}
