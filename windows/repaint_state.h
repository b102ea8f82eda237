// Where a view stands in the update pipeline: what the next copy from its cache does, the update
// region of a top-level window while it paints and the marks made in it since it last painted, the
// offset of drawing done elsewhere, whether the view is painted at all, and the area of a paint
// that could not run its handlers. The state is private and update_pipeline.cpp alone changes it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "graphics/point.h"
#include "graphics/rect.h"

class RepaintState {
 public:
  // The owner copies its cache to the screen plainly on the next repaint, not through its effect.
  bool PlainCopyRequested() const { return copyPending_ != 0; }
  // The cache was refreshed since it was last copied to the screen.
  bool RefreshPending() const { return refreshPending_ != 0; }
  // The Win32 update region of a top-level window while it paints; null otherwise.
  HRGN UpdateRegion() const { return updateRegion_; }
  // Added to the view's origin while it is drawn into an image or onto a page.
  Point DrawOffset() const { return drawOffset_; }
  // The view's paint raised an error: it is never sent paint again.
  bool PaintInterrupted() const { return paintInterrupted_ != 0; }
  // False for a view whose native control draws itself: a cache copy leaves its area alone.
  bool SelfDrawn() const { return selfDrawn_ != 0; }
  // The area (view coordinates) of the paints that ran while language handlers were blocked.
  const Rect& OwedRepaint() const { return owed_; }

  // A newly opened view: no plain copy requested, its cache counted as refreshed.
  void ResetCacheCopy();
  void RequestPlainCopy();
  void CancelPlainCopy();
  void NoteCacheRefreshed();
  void NoteCacheCopied();
  // The update region, made empty first when there is none.
  HRGN OpenUpdateRegion();
  // The update region deleted.
  void CloseUpdateRegion();
  // A top-level window's update region is marked with r. The system unites each mark with the
  // region at a cost in proportion to the rects the region holds, and marks apart from one another
  // (views with gaps between them) each add rects: true when enough of them were made since the
  // window last painted that the region is better merged into its bounding box, which the paint
  // repaints anyway. Marks inside the box last merged into do not count.
  bool CountMark(const Rect& r);
  // The region now holds the whole box.
  void NoteMergedInto(const Rect& box);
  // Part of the region was validated: the box merged into may have holes.
  void ForgetMergedBox();
  void SetDrawOffset(Point offset);
  void InterruptPainting();
  void LeaveDrawingToNativeControl();
  void OweRepaint(const Rect& r);
  // The owed area, no longer owed.
  Rect TakeOwedRepaint();

 private:
  HRGN updateRegion_ = nullptr;
  Rect mergedBox_ = {0, 0, 0, 0};
  uint16_t marksApart_ = 0;
  Rect owed_ = {0, 0, 0, 0};
  Point drawOffset_ = {0, 0};
  uint8_t selfDrawn_ = 1;
  uint8_t paintInterrupted_ = 0;
  uint8_t copyPending_ = 0;
  uint8_t refreshPending_ = 1;
};
