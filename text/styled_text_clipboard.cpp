// The styled text on the clipboard: a picture alone as 'PICT', else the characters as 'TEXT' with
// their style resource as 'edst' while accept-style? is true; pasting takes them back.
#include <vector>

#include "kernel/symbol.h"
#include "services/scrap.h"
#include "text/picture_file.h"
#include "text/style_resource_reader.h"
#include "text/styled_text.h"

namespace {

constexpr OSType kScrapStyles = FourCharCode("edst");

// A language variable's global value is true.
bool GlobalFlag(const char* name) { return IsTrue(SymbolEntryOf(InternSymbol(name))->value); }

std::vector<uint8_t> BytesOf(Handle h) {
  std::vector<uint8_t> bytes;
  const int32_t size = GetHandleSize(h);
  if (size <= 0) return bytes;
  HandleLock lock(h);
  const uint8_t* p = static_cast<const uint8_t*>(lock.Address());
  bytes.assign(p, p + size);
  return bytes;
}

}  // namespace

void ObjText::InsertStyledBytes(const std::vector<uint8_t>& bytes, Handle styles) {
  const bool styled = GetHandleSize(styles) > 0;
  BeginEdit();
  DeleteSelection();
  const uint32_t before = selection.Start();
  InsertText(bytes.data(), static_cast<uint32_t>(bytes.size()), !styled);
  if (styled) {
    ApplyStyleResource(styles, before, selection.Start());
    LayOutInsertedStretch(before);
  }
  // The caret stands after new text: what is typed next takes the style of the text before it, not
  // the style the caret had before the paste.
  if (selection.Start() != before) SetPendingStyle(NIL);
  EndEdit();
  KeepScrollWithinText();
}

void ObjText::Copy() {
  if (selection.Empty()) return;
  if (selection.End() - selection.Start() == 1) {
    for (uint32_t i = 0; i < linked.Count(); i++) {
      const LinkedObjectRecord r = LinkedRecord(i);
      if (static_cast<uint32_t>(r.start) != selection.Start() || (r.flags & kLinkedNoPicture)) continue;
      const std::vector<uint8_t> picture = BytesOf(StoredPictureData(r.pictureId));
      ZeroScrap();
      PutScrap(kScrapPicture, static_cast<uint32_t>(picture.size()), picture.data());
      return;
    }
  }
  ObjPlainText::Copy();
  if (!GlobalFlag("accept-style?")) return;
  OwnedHandle styles(WriteStyleResourceOf(selection.Start(), selection.End(), GlobalFlag("copy-color?")));
  const std::vector<uint8_t> bytes = BytesOf(styles.Get());
  if (!bytes.empty()) PutScrap(kScrapStyles, static_cast<uint32_t>(bytes.size()), bytes.data());
}

void ObjText::Paste() {
  if (!IsEditable()) return;
  const bool acceptStyle = GlobalFlag("accept-style?");
  OwnedHandle characters(GetScrap(kScrapText));
  if (GetHandleSize(characters.Get()) > 0) {
    const std::vector<uint8_t> bytes = BytesOf(characters.Get());
    OwnedHandle styles(acceptStyle ? GetScrap(kScrapStyles) : 0);
    // Another program's styles that this text cannot read leave the characters unstyled.
    uint32_t kept = 0;
    for (uint8_t c : bytes) kept += c != 10 && c != 0;
    StyleResourceContents contents;
    const std::vector<uint8_t> resource = BytesOf(styles.Get());
    if (!resource.empty() &&
        !DecodeStyleResource(resource.data(), static_cast<int32_t>(resource.size()), kept, &contents))
      DisposeHandle(styles.Release());
    InsertStyledBytes(bytes, styles.Get());
  } else if (acceptStyle && ScrapTypeAvailable(kScrapPicture)) {
    OwnedHandle picture(GetScrap(kScrapPicture));
    if (GetHandleSize(picture.Get()) > 0) InsertPicture(picture.Get(), 0);
  }
  AdjustScrollAfterChange();
  SendSetDirty();
}
