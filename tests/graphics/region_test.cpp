// Region values: the collector deletes the region of a dead value, and a region disposed already
// is not deleted a second time.
#include <gtest/gtest.h>

#include <windows.h>

#include "graphics/region.h"
#include "kernel/pointer_type.h"
#include "tests/support/graphics_support.h"

namespace {

using RegionValueTest = GraphicsTest;

TEST_F(RegionValueTest, ADeadValueDeletesItsRegion) {
  HRGN region = CreateRectRgn(0, 0, 1, 1);
  Value value = NewRegionValue(region);
  FinalizeForeignPointer(value);
  EXPECT_EQ(GetObjectType(region), 0u);
}

TEST_F(RegionValueTest, DisposedThenDeadDeletesOnce) {
  HRGN region = CreateRectRgn(0, 0, 1, 1);
  Value value = NewRegionValue(region);
  DisposePointerValue(value);  // disposergn
  EXPECT_EQ(GetObjectType(region), 0u);
  EXPECT_EQ(PointerType::GetRawPointer(value), nullptr);
  HRGN next = CreateRectRgn(0, 0, 2, 2);  // may take the freed handle's number
  FinalizeForeignPointer(value);
  EXPECT_EQ(GetObjectType(next), static_cast<DWORD>(OBJ_REGION));
  DeleteObject(next);
}

}  // namespace
