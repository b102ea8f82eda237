// Sprites of QuickTime sprite movies: property atoms, sprites in samples, samples in media.
#include "services/movie_sprites.h"

#include "graphics/point.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/heap.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "services/movie_editing.h"
#include "storage/resource_primitives.h"

namespace {

// Builds sprite animation data for QuickTime in three stages and offers each to the language as a
// method. The set-sprite methods fill a sprite's property container, which add-sprite-to-sample
// then copies under a sprite atom of a sample container, and add-sprite-sample-to-media stores
// that container as one media sample. Properties therefore have to be set before the sprite is
// added. The setters answer QuickTime's result code as a fixnum, while the two adding methods
// raise a kernel error instead.
constexpr int16_t kEndOfData = -39;      // answered by a read that reached the end: no error here
constexpr int32_t kSampleDescriptionSize = 28;
constexpr int16_t kNotSyncSample = 1;  // the sample flag of a frame that is no key frame

// Stores the low 16 bits of n, high byte first whatever the machine's order: 258 becomes the bytes
// 1, 2, and 65537 is stored as 1.
Value SetBig16Property(Value container, uint32_t type, int32_t n) {
  QTHandle raw = ContainerOf(container);
  uint8_t data[2] = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  return MakeFixnum(SetSpriteProperty(raw, type, data, sizeof data));
}

// --- methods ---

Value MethodSetSpriteLocation(Value container, Value point) {
  QTHandle raw = ContainerOf(container);
  const Point p = ValueToPoint(point);
  const QTMatrix matrix = SpriteMatrix(p.h, p.v);
  return MakeFixnum(SetSpriteProperty(raw, kSpriteMatrix, &matrix, sizeof matrix));
}

Value MethodSetSpriteVisible(Value container, Value flag) {
  return SetBig16Property(container, kSpriteVisible, IsTrue(flag) ? 1 : 0);
}

Value MethodSetSpriteLayer(Value container, Value layer) {
  return SetBig16Property(container, kSpriteLayer, ValueToLong(layer));
}

Value MethodSetSpriteImageIndex(Value container, Value index) {
  return SetBig16Property(container, kSpriteImageIndex, ValueToLong(index));
}

Value MethodAddSpriteToSample(Value sample, Value sprite, Value spriteId) {
  QTHandle raw = ContainerOf(sample), properties = ContainerOf(sprite);
  const int32_t id = ValueToLong(spriteId);
  // Checked before anything is inserted, so a duplicate id leaves the sample as it was.
  if (QuickTime.QTFindChildByID(raw, kQTContainerRoot, kSpriteAtom, id, nullptr))
    RaiseError(kErrInputOutput, MakeFixnum(kQuickTimeParameterError));  // a sprite id the sample holds already
  QTAtom atom = 0;
  MovieErrorToKernelError(QuickTime.QTInsertChild(raw, kQTContainerRoot, kSpriteAtom, id, 0, 0, nullptr, &atom));
  // The new atom is the parent here, so the sprite's root properties land beneath it and not
  // beside it.
  MovieErrorToKernelError(QuickTime.QTInsertChildren(raw, atom, properties));
  return NO_VALUE;
}

Value MethodAddSpriteSampleToMedia(Value media, Value sample, Value duration, Value keyFrame) {
  QTMedia raw = static_cast<QTMedia>(QuickTimeObjectOf(media));
  QTHandle data = ContainerOf(sample);
  const int32_t ticks = ValueToLong(duration);
  QTHandle description = QuickTime.NewHandleClear(kSampleDescriptionSize);
  if (!description) MovieErrorToKernelError(QuickTime.MemError());
  const int16_t code = QuickTime.AddMediaSample(raw, data, 0, QuickTime.GetHandleSize(data), ticks, description, 1,
                                                IsTrue(keyFrame) ? 0 : kNotSyncSample, nullptr);
  // Freed before the code is examined, since an error raised on the next line would skip the
  // disposal.
  QuickTime.DisposeHandle(description);
  MovieErrorToKernelError(code);
  return NO_VALUE;
}

}  // namespace

void MovieErrorToKernelError(int16_t code) {
  if (code != kEndOfData) MapResError(NIL, code);
}

int16_t SetSpriteProperty(QTHandle container, uint32_t type, const void* data, int32_t size) {
  // Looked up by position, not id: 0 means the container has no atom of this type yet, and one is
  // inserted.
  QTAtom atom = QuickTime.QTFindChildByIndex(container, kQTContainerRoot, type, 1, nullptr);
  const int16_t code = atom ? QuickTime.QTSetAtomData(container, atom, size, data)
                            : QuickTime.QTInsertChild(container, kQTContainerRoot, type, 1, 0, size, data, nullptr);
  // A failure also discards properties set earlier, so a caller that goes on has to set them all
  // again.
  if (code != 0) QuickTime.QTRemoveChildren(container, kQTContainerRoot);
  return code;
}

QTMatrix SpriteMatrix(int32_t h, int32_t v) {
  QTMatrix matrix;
  QuickTime.SetIdentityMatrix(&matrix);
  // The translation is 16.16 fixed point: 3 becomes 0x00030000. Shifting as unsigned keeps
  // negative coordinates well defined, -1 giving 0xFFFF0000.
  matrix.element[2][0] = static_cast<int32_t>(static_cast<uint32_t>(h) << 16);
  matrix.element[2][1] = static_cast<int32_t>(static_cast<uint32_t>(v) << 16);
  // Swapping comes last, because the identity and the translation are written in native order.
  for (auto& row : matrix.element)
    for (int32_t& element : row) element = SwapLong(element);
  return matrix;
}

void DefineSpriteMethods(Module& module, Value cls) {
  module.DefineClassPrimitive2(cls, "set-sprite-location", MethodSetSpriteLocation);
  module.DefineClassPrimitive2(cls, "set-sprite-visible", MethodSetSpriteVisible);
  module.DefineClassPrimitive2(cls, "set-sprite-layer", MethodSetSpriteLayer);
  module.DefineClassPrimitive2(cls, "set-sprite-image-index", MethodSetSpriteImageIndex);
  module.DefineClassPrimitive3(cls, "add-sprite-to-sample", MethodAddSpriteToSample);
  module.DefineClassPrimitive4(cls, "add-sprite-sample-to-media", MethodAddSpriteSampleToMedia);
}
