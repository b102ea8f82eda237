// Whether a view is shown, whether the application marked it as shown before, and whether it is
// active (only a shown view becomes active; hiding deactivates it). The state is private and
// window_tree.cpp alone changes it, where showing and hiding are.
#pragma once

#include <cstdint>

class ViewVisibility {
 public:
  bool Shown() const { return visible_ != 0; }
  bool WasShown() const { return wasVisible_ != 0; }
  bool Active() const { return active_ != 0; }

  // A newly opened view: hidden, and not shown before.
  void Reset();
  void SetShown(bool shown);
  void SetWasShown(bool shown);
  void Activate();
  void Deactivate();

 private:
  uint8_t visible_ = 0;
  uint8_t wasVisible_ = 0;
  uint8_t active_ = 0;
};
