// A view's place in the offscreen caches: the window whose chain of levels caches its drawing, the
// chain the view owns itself, and the levels it draws into and is shown from. The state is private
// and view_offscreen.cpp alone changes it; the tree's views follow their owner together there.
#pragma once

#include <cstdint>

class ObjWindow;
class OffscreenPort;

class OffscreenCache {
 public:
  // The window owning the chain that caches the view; null when no cache holds it.
  ObjWindow* Owner() const { return owner_; }
  // The first level of the view's own chain; null unless the view owns one.
  OffscreenPort* Own() const { return own_; }
  // The last level of the owner's chain: the finished image the screen is copied from.
  OffscreenPort* Root() const { return root_; }
  // The level the view draws into.
  OffscreenPort* Drawing() const { return drawing_; }
  // Which level of the chain the view draws into, 1 for the first.
  int16_t Level() const { return level_; }

  void SetLevel(int16_t level);
  // A new chain of the view's own, drawn into from its first level until its owner is set.
  void AdoptChain(OffscreenPort* chain);
  // The view's own chain deleted.
  void DeleteChain();
  // The view is cached by the owner's chain: shown from its root, drawn into the level given.
  void Join(ObjWindow* owner, OffscreenPort* root, OffscreenPort* drawing);
  // No cache holds the view, nor does it own a chain (which is not deleted).
  void Detach();
  // The view draws into no level until its owner is set again.
  void ForgetDrawingLevel();

 private:
  ObjWindow* owner_ = nullptr;
  OffscreenPort* own_ = nullptr;
  OffscreenPort* root_ = nullptr;
  OffscreenPort* drawing_ = nullptr;
  int16_t level_ = 1;
};
