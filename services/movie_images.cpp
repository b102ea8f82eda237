// Images of QuickTime sprite movies: pictures recompressed by QuickTime into 'imag' atoms.
#include "services/movie_images.h"

#include "graphics/color.h"
#include "graphics/pict_reader.h"
#include "graphics/point.h"
#include "kernel/byte_cursor.h"
#include "kernel/byte_order.h"
#include "kernel/callback_guard.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/pointer_type.h"
#include "services/movie.h"
#include "services/movie_editing.h"

namespace {

// Fields of an image description and of the colour table after it.
constexpr int32_t kDescriptionLongs[] = {0, 4, 8, 20, 24, 28, 36, 40, 44};
// Bytes 50 to 81 are in neither list: they hold the compressor's name, whose single bytes have no
// order to swap. An offset must not be listed twice, as a second swap would undo the first.
constexpr int32_t kDescriptionShorts[] = {12, 14, 16, 18, 32, 34, 48, 82, 84};
constexpr int32_t kColourTableIdOffset = 84;
// The colour table starts right behind the description: a 4-byte seed, 2 bytes of flags, a 2-byte
// size, then entries of four 16-bit fields each.
constexpr int32_t kTableSeedOffset = kImageDescriptionSize;
constexpr int32_t kTableFlagsOffset = kImageDescriptionSize + 4;
constexpr int32_t kTableSizeOffset = kImageDescriptionSize + 6;
constexpr int32_t kTableEntriesOffset = kImageDescriptionSize + 8;
constexpr int32_t kColourEntrySize = 8;  // value, red, green, blue

// In-place swaps of little-endian fields into big-endian ones, read through the byte cursor; a
// field not wholly inside the block is left alone.
class FieldSwaps {
 public:
  FieldSwaps(uint8_t* bytes, int32_t size) : bytes_(bytes), in_(bytes, size) {}
  bool Holds(int32_t offset, int32_t width) const { return in_.Holds(offset, width); }
  void Swap16(int32_t offset) {
    if (Holds(offset, 2)) WriteBig16(bytes_ + offset, in_.Little16At(offset));
  }
  void Swap32(int32_t offset) {
    if (Holds(offset, 4)) WriteBig32(bytes_ + offset, in_.Little32At(offset));
  }
  // Reads the field as little-endian, so it is meant for fields not swapped yet. A field outside
  // the block also gives 0, which is why callers for whom 0 has a meaning ask Holds as well.
  int16_t Read16(int32_t offset) const { return Holds(offset, 2) ? static_cast<int16_t>(in_.Little16At(offset)) : 0; }

 private:
  uint8_t* bytes_;
  ByteCursor in_;
};

constexpr int32_t kWorldDepth = 16;
constexpr int32_t kWorldFlags = 4096;
constexpr OSType kRunLengthCodec = FourCharCode("rle ");
constexpr int32_t kCodecQuality = 1024;
constexpr int32_t kKeyFrameRate = 2;
constexpr int16_t kKeyedFrame = 4;  // the frame flag with a key colour
constexpr int16_t kDitherCopy = 0x40;
constexpr QTRGBColor kBlack = {0, 0, 0};
constexpr OSType kDefaultAtom = FourCharCode("dflt");
constexpr OSType kImageTableAtom = FourCharCode("imct");
constexpr OSType kImageAtom = FourCharCode("imag");
constexpr OSType kImageDataAtom = FourCharCode("imda");
constexpr OSType kRegistrationAtom = FourCharCode("imrg");
constexpr OSType kNameAtom = FourCharCode("name");

// The steps of a recompression and what they made; whatever is left when it ends is freed and
// the caller's world made current again.
class Recompression {
 public:
  Recompression(DrawingProcedure draw, void* reference) : draw_(draw), reference_(reference) {
    // The current world is noted here, before Run makes its own world current.
    QuickTime.GetGWorld(&savedWorld_, &savedDevice_);
  }
  ~Recompression() {
    // The order matters: the sequence uses the world's pixels and the buffer, so it ends before
    // they are freed, and the caller's world is current again before the temporary one is
    // disposed.
    if (sequenceOpen_) QuickTime.CDSequenceEnd(sequence_);
    if (begun_) draw_(kDrawEnd, failed_ ? kDrawErrorRequest : 0, nullptr, reference_);
    QuickTime.SetGWorld(savedWorld_, savedDevice_);
    if (world_) QuickTime.DisposeGWorld(world_);
    if (buffer_) QuickTime.DisposePtr(buffer_);
    if (description_) QuickTime.DisposeHandle(description_);
  }
  // A copy would free the same QuickTime objects a second time.
  Recompression(const Recompression&) = delete;
  Recompression& operator=(const Recompression&) = delete;

  int16_t Run(const QTRGBColor* key, RecompressedImage* result) {
    // Set before the first request, so a drawing procedure that fails in kDrawBegin is still sent
    // kDrawEnd.
    begun_ = true;
    QTRect box = {0, 0, 0, 0};
    if (int16_t code = draw_(kDrawBegin, 0, nullptr, reference_)) return code;
    if (int16_t code = draw_(kDrawBounds, 0, &box, reference_)) return code;
    if (int16_t code = QuickTime.QTNewGWorld(&world_, kWorldDepth, &box, nullptr, nullptr, kWorldFlags)) return code;
    QTPixMap pixels = QuickTime.GetGWorldPixMap(world_);
    QuickTime.LockPixels(pixels);
    QuickTime.SetGWorld(world_, nullptr);
    QuickTime.ClipRect(&box);
    // Paints the whole box first, so that the frames start from known pixels and not from whatever
    // the new world's memory held.
    QuickTime.PaintRect(&box);
    description_ = QuickTime.NewHandleClear(kImageDescriptionSize);
    if (!description_) return QuickTime.MemError();
    if (int16_t code = QuickTime.CompressSequenceBegin(&sequence_, pixels, nullptr, &box, nullptr, kWorldDepth,
                                                       kRunLengthCodec, nullptr, kCodecQuality, kCodecQuality,
                                                       kKeyFrameRate, nullptr, 0, description_))
      return code;
    // From here on an early return makes the destructor end the sequence.
    sequenceOpen_ = true;
    int32_t largest = 0;
    if (int16_t code = QuickTime.GetCSequenceMaxCompressionSize(sequence_, pixels, &largest)) return code;
    // QuickTime's upper limit for one compressed frame sets the buffer's size; the actual size is
    // compared with it before the bytes are copied.
    buffer_ = QuickTime.NewPtr(largest);
    if (int16_t code = QuickTime.MemError()) return code;
    int32_t size = 0;
    // With a key colour two frames are compressed: first the plain world, then the picture on a
    // ground of the key colour. Both go to the same buffer and size, so the result holds just the
    // second.
    if (key) {
      if (int16_t code = QuickTime.CompressSequenceFrame(sequence_, pixels, &box, kKeyedFrame, buffer_, &size,
                                                         nullptr, nullptr))
        return code;
      QuickTime.RGBBackColor(&kBlack);
      QuickTime.RGBForeColor(key);
      QuickTime.PaintRect(&box);
      // The foreground returns to black so that the picture is not drawn in the key colour left
      // from the fill.
      QuickTime.RGBForeColor(&kBlack);
    }
    if (int16_t code = draw_(kDrawImage, kDrawImageRequest, &box, reference_)) return code;
    if (int16_t code = QuickTime.CompressSequenceFrame(sequence_, pixels, &box, key ? kKeyedFrame : 0, buffer_,
                                                       &size, nullptr, nullptr))
      return code;
    // Cleared before the call, so that the destructor does not end the sequence again if ending it
    // fails.
    sequenceOpen_ = false;
    if (int16_t code = QuickTime.CDSequenceEnd(sequence_)) return code;
    if (!buffer_ || size < 0 || size > largest) return kQuickTimeParameterError;
    if (int16_t code = QuickTime.PtrToHand(buffer_, &result->data, size)) return code;
    // The description now belongs to the result, and the member is nulled so that the destructor
    // does not dispose it.
    result->description = description_;
    description_ = nullptr;
    failed_ = false;
    return 0;
  }

 private:
  DrawingProcedure draw_;
  void* reference_;
  QTPort savedWorld_ = nullptr;
  QTDevice savedDevice_ = nullptr;
  QTPort world_ = nullptr;
  QTHandle description_ = nullptr;
  char* buffer_ = nullptr;
  int32_t sequence_ = 0;
  bool sequenceOpen_ = false;
  bool begun_ = false;
  // Starts as true and is cleared at Run's last step, so each early return reaches the drawing
  // procedure as a failure in kDrawEnd.
  bool failed_ = true;
};

// The bits procedure of a picture drawn for recompression: bits are copied without dithering,
// which would spread the key colour.
void CopyBitsUndithered(const void* bits, const QTRect* source, const QTRect* destination, int16_t mode, void* mask) {
  // Clearing bit 0x40 turns dither copy into mode 0, the plain source copy, and keeps the other
  // mode bits.
  QuickTime.StdBits(bits, source, destination, static_cast<int16_t>(mode & ~kDitherCopy), mask);
}

// The drawing procedure of a picture: the reference is QuickTime's handle of its bytes, which
// holds the header at least.
int16_t DrawPictureProcedure(int16_t message, uint32_t, QTRect* bounds, void* reference) {
  QTHandle picture = static_cast<QTHandle>(reference);
  if (message == kDrawBounds) {
    // The frame is moved to the origin: top 20, left 10, bottom 120, right 210 gives bounds of {0,
    // 0, 100, 200}.
    const RECT frame =
        PictReader(reinterpret_cast<uint8_t*>(*picture), kPictFrameOffset + kPictRectSize, kPictFrameOffset).Rect();
    *bounds = QTRect{0, 0, static_cast<int16_t>(frame.bottom - frame.top),
                     static_cast<int16_t>(frame.right - frame.left)};
  } else if (message == kDrawImage) {
    QTDrawingProcs procs;
    // Fills in the standard procedures, so that replacing one entry leaves the rest of the drawing
    // as usual.
    QuickTime.SetStdCProcs(&procs);
    procs.bits = GuardedCallback<CopyBitsUndithered>;
    QTPort world = nullptr;
    QTDevice device = nullptr;
    QuickTime.GetGWorld(&world, &device);
    QuickTime.SetPortGrafProcs(world, &procs);
    QuickTime.DrawPicture(reinterpret_cast<QTPicture>(picture), bounds);
    // The table lives on this function's stack, so the world must let go of it before the function
    // is left, also when the next line throws.
    QuickTime.SetPortGrafProcs(world, nullptr);
    DeliverParkedThrow();
  }
  return 0;
}

// QuickTime's handles made while an image is added, disposed however it ends.
struct TemporaryHandles {
  ~TemporaryHandles() {
    // Members are null until made, so an early failure disposes just what exists.
    for (QTHandle h : {picture, description, data, combined})
      if (h) QuickTime.DisposeHandle(h);
  }
  QTHandle picture = nullptr, description = nullptr, data = nullptr, combined = nullptr;
};

// The runtime handle of a picture, its header there; kernel error 2 for anything but a live
// handle, 29 for an empty one or one shorter than the header.
Handle PictureHandle(Value picture) {
  Handle h = GetTag(picture) == TAG_POINTER && PointerTypeOf(picture).IsHandleKind() ? GetRawHandle(picture) : 0;
  if (!h || !IsLiveHandle(h)) RaiseError(kErrBadArgument, picture);
  // A purged handle has to be reloaded before its size means anything, hence the order of the two
  // tests.
  if (!ReloadPurgedHandle(h) || GetHandleSize(h) < kPictFrameOffset + kPictRectSize)
    RaiseError(kErrNotAnImage, picture);
  return h;
}

int16_t FindOrInsert(QTHandle container, QTAtom parent, uint32_t type, QTAtom* atom) {
  *atom = QuickTime.QTFindChildByIndex(container, parent, type, 1, nullptr);
  // An atom already present is reused, so further images join the same table instead of starting
  // another. Otherwise one is added with id 1 and no data.
  return *atom ? 0 : QuickTime.QTInsertChild(container, parent, type, 1, 0, 0, nullptr, atom);
}

// Builds root, 'dflt', 'imct', then an 'imag' with the caller's id that holds the data, the
// registration point and the name. A failure part way leaves the atoms inserted so far in the
// container.
int16_t InsertImageAtoms(QTHandle container, int32_t imageId, QTHandle imageData, const Point& registration,
                         const uint8_t* name) {
  QTAtom defaults = 0, table = 0, image = 0;
  if (int16_t code = FindOrInsert(container, kQTContainerRoot, kDefaultAtom, &defaults)) return code;
  if (int16_t code = FindOrInsert(container, defaults, kImageTableAtom, &table)) return code;
  if (int16_t code = QuickTime.QTInsertChild(container, table, kImageAtom, imageId, 0, 0, nullptr, &image)) return code;
  if (int16_t code = QuickTime.QTInsertChild(container, image, kImageDataAtom, 1, 0, QuickTime.GetHandleSize(imageData),
                                             *imageData, nullptr))
    return code;
  uint8_t point[8];
  // Each coordinate is a big-endian 16.16 number: h = 5 is stored as the bytes 00 05 00 00.
  WriteBig32(point, static_cast<uint32_t>(registration.h) << 16);
  WriteBig32(point + 4, static_cast<uint32_t>(registration.v) << 16);
  if (int16_t code = QuickTime.QTInsertChild(container, image, kRegistrationAtom, 1, 0, sizeof point, point, nullptr))
    return code;
  // The name comes with its length in the first byte. The atom gets the characters alone, so "cat"
  // is stored as 3 bytes.
  return QuickTime.QTInsertChild(container, image, kNameAtom, 1, 0, name[0], name + 1, nullptr);
}

// The picture recompressed; its description in big-endian order followed by the compressed bytes.
int16_t RecompressedImageData(Handle picture, const QTRGBColor* key, TemporaryHandles& handles) {
  {
    // The lock keeps the bytes at a fixed address while QuickTime copies them.
    HandleLock lock(picture);
    if (int16_t code = QuickTime.PtrToHand(lock.Address(), &handles.picture, GetHandleSize(picture))) return code;
  }
  RecompressedImage image;
  const int16_t code = RecompressPicture(DrawPictureProcedure, handles.picture, key, &image);
  // Both handles are taken over before the result is tested, so that they are disposed even when
  // the recompression failed.
  handles.description = image.description;
  handles.data = image.data;
  if (code) return code;
  handles.combined = QuickTime.NewHandleClear(0);
  if (!handles.combined) return QuickTime.MemError();
  QuickTime.HandAndHand(handles.description, handles.combined);
  if (int16_t error = QuickTime.MemError()) return error;
  // Swapping happens on the copy while it holds the description alone. With the compressed bytes
  // already appended, they could be mistaken for a colour table and swapped too.
  SwapImageDescription(reinterpret_cast<uint8_t*>(*handles.combined), QuickTime.GetHandleSize(handles.combined));
  QuickTime.PtrAndHand(*handles.data, handles.combined, QuickTime.GetHandleSize(handles.data));
  return QuickTime.MemError();
}

Value MethodAddImageToContainer(Value container, Value picture, Value keyColour, Value imageId, Value registration,
                                Value name) {
  AddImageToContainer(ContainerOf(container), picture, keyColour, ValueToLong(imageId), registration, name);
  return NO_VALUE;
}

}  // namespace

void SwapImageDescription(uint8_t* bytes, int32_t size) {
  FieldSwaps fields(bytes, size);
  // Read ahead of the swaps below, which change the byte order of this very field.
  const int16_t colourTableId = fields.Read16(kColourTableIdOffset);
  const bool tableFollows = fields.Holds(kColourTableIdOffset, 2) && colourTableId == 0;
  for (int32_t offset : kDescriptionLongs) fields.Swap32(offset);
  for (int32_t offset : kDescriptionShorts) fields.Swap16(offset);
  if (!tableFollows) return;
  // An id of 0 announces a colour table, but the block ends here. The id becomes -1, which tells
  // QuickTime to use the default colours and not to look for a table.
  if (size == kImageDescriptionSize) {
    WriteBig16(bytes + kColourTableIdOffset, 0xFFFF);
    return;
  }
  // The field holds the number of entries less one: 255 means 256 entries, and -1 means none. It
  // has to be read before it is swapped three lines below.
  const int32_t entries = fields.Holds(kTableSizeOffset, 2) ? fields.Read16(kTableSizeOffset) + 1 : 0;
  fields.Swap32(kTableSeedOffset);
  fields.Swap16(kTableFlagsOffset);
  fields.Swap16(kTableSizeOffset);
  // The loop also ends at the first entry that does not fit in the block, whatever count the table
  // claims.
  for (int32_t i = 0; i < entries && fields.Holds(kTableEntriesOffset + i * kColourEntrySize, kColourEntrySize); i++)
    for (int32_t field = 0; field < kColourEntrySize; field += 2)
      fields.Swap16(kTableEntriesOffset + i * kColourEntrySize + field);
}

int16_t RecompressPicture(DrawingProcedure draw, void* reference, const QTRGBColor* key, RecompressedImage* result) {
  // The local object's destructor runs as this function returns, so the drawing procedure has had
  // kDrawEnd and the caller's world is current before the result is looked at.
  Recompression recompression(draw, reference);
  return recompression.Run(key, result);
}

void AddImageToContainer(QTHandle container, Value picture, Value keyColour, int32_t imageId, Value registration,
                         Value name) {
  const Point point = ValueToPoint(registration);
  QTRGBColor key = {0, 0, 0};
  if (keyColour != NIL) {
    const RGBColor colour = ValueToRGBColor(keyColour);
    key = QTRGBColor{colour.red, colour.green, colour.blue};
  }
  Handle h = PictureHandle(picture);
  const CountedString counted = StringToPStr(name);
  int16_t code;
  {
    TemporaryHandles handles;
    // A null key means no key colour, which differs from a key of black, so the test is on the
    // argument and not on the colour's value.
    code = RecompressedImageData(h, keyColour != NIL ? &key : nullptr, handles);
    if (code == 0) code = InsertImageAtoms(container, imageId, handles.combined, point, counted.Bytes());
  }
  // Raised outside the inner block, after the temporary handles have been disposed.
  CheckQuickTime(code);
}

void DefineImageMethods(Module& module, Value cls) {
  module.DefineClassPrimitive6(cls, "add-image-to-container", MethodAddImageToContainer);
}
