// A small 3D perspective layer: a transformation of 16 doubles that the application keeps in a
// handle or a non-relocatable block, its set-up from a viewpoint, and the projection of points.
#pragma once

#include <cstdint>
#include <optional>

#include "kernel/heap.h"
#include "kernel/value.h"

constexpr int kTransformElements = 16;

// The transformation's elements in the block of a value: a live handle (locked while the access
// lives) or a new-ptr block, of at least 16 doubles; kernel error 2 for any other value.
class TransformAccess {
 public:
  explicit TransformAccess(Value block);
  TransformAccess(const TransformAccess&) = delete;
  TransformAccess& operator=(const TransformAccess&) = delete;
  double Get(int i) const;
  void Set(int i, double element);

 private:
  std::optional<HandleLock> lock_;
  uint8_t* data_ = nullptr;
};

struct Projection {
  double h;
  double v;
};

// Kernel error 58 when the homogeneous coordinate is 0 or the result is not a finite number.
Projection Project(const TransformAccess& t, double x, double y, double z);

struct Viewpoint {
  double direction[3];
  double position[3];
  double distance;
  int16_t hOffset, vOffset, hScale, vScale;
};
void SetTransformation(TransformAccess& t, const Viewpoint& view);

// A projected coordinate as a 32-bit number, values beyond kept at the limits.
int32_t SaturatedCoordinate(double value);
