// A view's rects: where it lies in its parent, the part of its port that shows content, the extent
// of that content, and the port rect its native window last had. The state is private and
// window_geometry.cpp alone changes it; other files read it here and ask there for a change.
#pragma once

#include "graphics/rect.h"

class ViewRects {
 public:
  // The window's rect in its parent's coordinates, as the last move or resize left it.
  const Rect& ParentRect() const { return parent_; }
  // The part of the port rect that shows the content (all of it unless the view says otherwise).
  const Rect& ViewRect() const { return view_; }
  // The extent of the content, which the scroll bars follow.
  const Rect& VirtualRect() const { return virtual_; }
  // The port rect when the native window was made or last sized.
  const Rect& LastRect() const { return last_; }
  // The size that what depends on it (an offscreen chain, a table's visible cells) was last made
  // for: the opened size, then each run of window-size-update's default.
  Point FollowedSize() const { return followed_; }

  // Opened: the view shows its whole port rect, and lies at `inParent` in its parent.
  void Open(const Rect& port, const Rect& inParent);
  // The desktop window: its port rect is also what it shows and where it lies.
  void OpenDesktop(const Rect& port);
  // The native window exists: its port rect is the one last had.
  void RememberPortRect(const Rect& port);
  // The native window took a new size: the view shows the whole new port rect.
  void FollowPortRect(const Rect& port);
  // The part shown, without telling the view (the caller does, or restores it after).
  void SetViewRect(const Rect& r);
  void SetVirtualRect(const Rect& r);
  // The window moved in its parent to `position`, its size there unchanged.
  void MoveInParent(Point position);
  void SetParentRect(const Rect& r);
  void NoteSizeFollowed(Point size);

 private:
  Rect parent_ = {0, 0, 0, 0};
  Rect view_ = {0, 0, 0, 0};
  Rect virtual_ = {0, 0, 0, 0};
  Rect last_ = {0, 0, 0, 0};
  Point followed_ = {0, 0};
};
