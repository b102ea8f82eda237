// Regions: Win32 region handles held by values of the kind "region", and their primitives.
#pragma once

#include <windows.h>

#include "graphics/rect.h"
#include "kernel/value.h"

// A new value of the kind "region" owning the region; kernel error 9 when the region is null.
Value NewRegionValue(HRGN region);
// The region of a "region" value; kernel error 2 for any other value or a disposed one.
HRGN ValueToRegion(Value region);
Rect GetRegionBounds(HRGN region);
bool EmptyRgn(HRGN region);

// Deletes a region at scope end.
class RegionOwner {
 public:
  explicit RegionOwner(HRGN region) : region_(region) {}
  ~RegionOwner() {
    if (region_) DeleteObject(region_);
  }
  RegionOwner(const RegionOwner&) = delete;
  RegionOwner& operator=(const RegionOwner&) = delete;
  HRGN Get() const { return region_; }

 private:
  HRGN region_;
};
