// The 3D perspective layer: transformation blocks, their set-up and the projection of points.
#include "graphics/perspective.h"

#include <cmath>
#include <cstring>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/pointer_type.h"

namespace {
// Keeps a 4 × 4 transformation as 16 doubles in a block the application owns, fills it from a
// viewpoint and projects points through it. A TransformAccess must be made first, as it checks the
// block and holds it in place for both steps. Points multiply as row vectors, and elements 2 and 6
// carry offsets added after the division.
constexpr int32_t kTransformBytes = kTransformElements * sizeof(double);
}  // namespace

TransformAccess::TransformAccess(Value block) {
  if (GetTag(block) == TAG_POINTER) {
    const PointerType& kind = PointerTypeOf(block);
    void* raw = PointerType::GetRawPointer(block);
    if (kind.IsHandleKind()) {
      Handle h = GetRawHandle(block);
      // The size is read after the reload, since a purged block has no contents to measure.
      if (h && IsLiveHandle(h) && ReloadPurgedHandle(h) && GetHandleSize(h) >= kTransformBytes)
        data_ = static_cast<uint8_t*>(lock_.emplace(h).Address());
    } else if (kind.Index() == kMemoryPointerType && raw && PtrHandle(raw) && GetPtrSize(raw) >= kTransformBytes) {
      data_ = static_cast<uint8_t*>(raw);
    }
  }
  if (!data_) RaiseError(kErrBadArgument, block);
}

// Copying bytes avoids assuming that the block is aligned for doubles; i must be 0 to 15, as
// nothing checks it.
double TransformAccess::Get(int i) const {
  double element;
  memcpy(&element, data_ + i * sizeof(double), sizeof element);
  return element;
}

void TransformAccess::Set(int i, double element) { memcpy(data_ + i * sizeof(double), &element, sizeof element); }

Projection Project(const TransformAccess& t, double x, double y, double z) {
  double w = x * t.Get(3) + y * t.Get(7) + z * t.Get(11) + t.Get(15);
  double h = (x * t.Get(0) + y * t.Get(4) + z * t.Get(8) + t.Get(12)) / w + t.Get(2);
  double v = (x * t.Get(1) + y * t.Get(5) + z * t.Get(9) + t.Get(13)) / w + t.Get(6);
  // A zero w shows up as an infinity or NaN above, so testing after the division is enough.
  if (w == 0 || !std::isfinite(h) || !std::isfinite(v)) RaiseError(kErrDivisionByZero, NIL);
  return Projection{h, v};
}

void SetTransformation(TransformAccess& t, const Viewpoint& view) {
  double x1 = view.direction[0], y1 = view.direction[1], z1 = view.direction[2];
  double x2 = view.position[0], y2 = view.position[1], z2 = view.position[2];
  double sh = view.hScale, sv = view.vScale;
  double r = std::sqrt(x1 * x1 + y1 * y1);
  // A direction along the z axis has no horizontal part, so a fixed heading replaces 0 / 0.
  double c = r != 0 ? y1 / r : 1;
  double s = r != 0 ? x1 / r : 0;
  double b = -view.distance;
  // With direction (0, 1, 0), position 0, distance 100, scales 1 and offsets 0, point (10, 50, 20)
  // gets w = 1 - 50/100 = 0.5, h = 10/0.5 = 20 and v = -20/0.5 = -40.
  const double elements[kTransformElements] = {
      sh * c,  z1 * s * sv, static_cast<double>(view.hOffset), x1 / b,
      -sh * s, sv * z1 * c, static_cast<double>(view.vOffset), y1 / b,
      0,       -sv * r,     0,                                  z1 / b,
      sh * (-x2 * c + y2 * s), sv * (-z1 * x2 * s - z1 * y2 * c + r * z2), 0, (-x1 * x2 - y1 * y2 - z1 * z2) / b + 1};
  for (int i = 0; i < kTransformElements; i++) t.Set(i, elements[i]);
}

int32_t SaturatedCoordinate(double value) {
  if (value >= INT32_MAX) return INT32_MAX;
  if (value <= INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}
