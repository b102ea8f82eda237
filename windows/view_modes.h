// The switches of a view's behaviour: read from its properties when it opens, some flipped later
// by the application's methods; none depends on another. The state is private and window.cpp
// alone changes it.
#pragma once

#include <cstdint>

class ViewModes {
 public:
  // Takes clicks and keys.
  bool Enabled() const { return enabled_ != 0; }
  // A top-level window that floats above the others (a windoid).
  bool Floating() const { return floating_ != 0; }
  bool CanDoubleClick() const { return canDoubleClick_ != 0; }
  // Moves with its parent's content when the parent scrolls.
  bool ScrollsWithParent() const { return scrollsWithParent_ != 0; }
  // Edited in the builder: painted with edit-paint, no frame, hidden parts shown.
  bool EditMode() const { return editMode_ != 0; }
  // Scrolling moves the pixels and the scroll bars are told (adjust-scroll); a text view off it
  // does not draw as it changes.
  bool AdjustScroll() const { return adjustScroll_ != 0; }
  // A top-level window's zoom, which its views take: positions and sizes scaled by it.
  int16_t ZoomFactor() const { return zoomFactor_; }

  void SetEnabled(bool enabled);
  // Both set as the window joins the tree.
  void SetFloatingAndZoom(bool floating, int16_t zoomFactor);
  void SetCanDoubleClick(bool can);
  void SetScrollsWithParent(bool scrolls);
  void SetEditMode(bool editing);
  void SetAdjustScroll(bool adjust);

 private:
  int16_t zoomFactor_ = 1;
  uint8_t enabled_ = 1;
  uint8_t floating_ = 0;
  uint8_t canDoubleClick_ = 1;
  uint8_t scrollsWithParent_ = 0;
  uint8_t editMode_ = 0;
  uint8_t adjustScroll_ = 1;
};
