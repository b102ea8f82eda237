// Image kinds by their signatures, and the frame and depth of each kind.
#include "graphics/image.h"

#include <cstring>

#include "graphics/dib.h"
#include "graphics/jpeg_codec.h"
#include "graphics/pict_tables.h"
#include "graphics/png_codec.h"
#include "kernel/byte_order.h"
#include "kernel/handle_streams.h"

namespace {
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kMinJpegLength = 3;
constexpr size_t kMinPictureLength = 14;  // size word, frame, the four bytes of a version 2 opening
constexpr size_t kPictFrameEnd = 10;      // the size word and the frame
constexpr size_t kOpeningOffset = 10;
constexpr uint8_t kVersion1Opening[2] = {0x11, 0x01};
constexpr uint8_t kVersion2Opening[4] = {0x00, 0x11, 0x02, 0xFF};
constexpr size_t kDibWidthOffset = 4;
constexpr size_t kDibHeightOffset = 8;
constexpr size_t kDibPlanesOffset = 12;
constexpr size_t kDibBitCountOffset = 14;

// The cast keeps the sign, as frame coordinates may be negative: 0xFFF6 reads as -10.
int16_t Word(const uint8_t* p) { return static_cast<int16_t>(ReadBig16(p)); }

uint16_t LittleWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The top byte is widened before its shift, because 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t LittleLong(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | uint32_t{p[3]} << 24; }

// The PICT frame: big-endian top, left, bottom, right at offset 2.
Rect PictFrame(const uint8_t* data, size_t length) {
  // GetImageFrame also comes here with data of no known kind, which may be shorter than a frame.
  if (length < kPictFrameEnd) return MakeRect(0, 0, 0, 0);
  // The file stores top before left and bottom before right, while MakeRect takes left, top,
  // right, bottom; hence the crossed offsets.
  return MakeRect(Word(data + 4), Word(data + 2), Word(data + 8), Word(data + 6));
}

// Reads N bytes from offset 10 without a length check; IsPicture has already required 14, enough
// for the longer opening.
template <size_t N>
bool Opens(const uint8_t* data, const uint8_t (&opening)[N]) {
  return memcmp(data + kOpeningOffset, opening, N) == 0;
}

// Wraps the bytes in an input stream, which is what the PNG and JPEG frame readers take.
template <typename Reader>
Rect StreamFrame(const uint8_t* data, size_t length, Reader read) {
  ObjInputHandle stream;
  stream.FromPointer(data, static_cast<uint32_t>(length));
  return read(stream);
}
}  // namespace

bool IsPng(const uint8_t* data, size_t length) {
  return length >= sizeof kPngSignature && memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

bool IsJpeg(const uint8_t* data, size_t length) { return length >= kMinJpegLength && data[0] == 0xFF && data[1] == 0xD8; }

// A packed DIB has no signature, so it is known by its header: the leading size field, a single
// plane and a usual bit count. The length test comes first so that the fields can be read.
bool IsPackedDib(const uint8_t* data, size_t length) {
  if (length < kDibHeaderSize || LittleLong(data) != kDibHeaderSize) return false;
  const uint16_t bits = LittleWord(data + kDibBitCountOffset);
  const bool knownBits = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  return knownBits && LittleWord(data + kDibPlanesOffset) == 1;
}

// The size word at the start says nothing about the kind, so a picture needs both a frame that is
// not empty and a version opening right after it.
bool IsPicture(const uint8_t* data, size_t length) {
  if (length < kMinPictureLength) return false;
  const Rect frame = PictFrame(data, length);
  if (frame.top >= frame.bottom || frame.left >= frame.right) return false;
  return Opens(data, kVersion1Opening) || Opens(data, kVersion2Opening);
}

// The picture test comes last, after the kinds recognised by their first bytes.
ImageKind GetImageKind(const uint8_t* data, size_t length) {
  if (IsPng(data, length)) return ImageKind::kPng;
  if (IsJpeg(data, length)) return ImageKind::kJpeg;
  if (IsPackedDib(data, length)) return ImageKind::kPackedDib;
  if (IsPicture(data, length)) return ImageKind::kPicture;
  return ImageKind::kNone;
}

Rect GetImageFrame(const uint8_t* data, size_t length) {
  switch (GetImageKind(data, length)) {
    case ImageKind::kPng: return StreamFrame(data, length, PngFrame);
    case ImageKind::kJpeg: return StreamFrame(data, length, JpegFrame);
    case ImageKind::kPackedDib: {
      // A negative height marks a DIB stored top row first, so -480 means 480 rows. In 64 bits the
      // lowest 32-bit value can be negated too; its 2147483648 rows are then capped at INT32_MAX.
      const int64_t height = static_cast<int32_t>(LittleLong(data + kDibHeightOffset));
      const int64_t rows = height < 0 ? -height : height;
      return MakeRect(0, 0, static_cast<int32_t>(LittleLong(data + kDibWidthOffset)),
                      static_cast<int32_t>(rows > INT32_MAX ? INT32_MAX : rows));
    }
    // Covers pictures and also unknown data, whose bytes from offset 2 are read as a frame all the
    // same; a caller that needs to tell them apart must ask GetImageKind.
    default: return PictFrame(data, length);
  }
}

Rect GetImageHandleFrame(Handle image) {
  // The lock keeps the address valid during the read; the frame is returned by value and outlives
  // it.
  HandleLock lock(image);
  return GetImageFrame(static_cast<const uint8_t*>(lock.Address()), static_cast<size_t>(GetHandleSize(image)));
}

int32_t GetImageDepth(uint8_t* data, size_t length) {
  switch (GetImageKind(data, length)) {
    case ImageKind::kPng:
    // A fixed answer: the depth stored in the PNG or JPEG data is not looked at.
    case ImageKind::kJpeg: return 24;
    case ImageKind::kPackedDib: return LittleWord(data + kDibBitCountOffset);
    case ImageKind::kPicture: return GetPictDepth(data, static_cast<int32_t>(length));
    // Zero stands for data of no known kind.
    default: return 0;
  }
}

int32_t GetImageHandleDepth(Handle image) {
  HandleLock lock(image);
  return GetImageDepth(static_cast<uint8_t*>(lock.Address()), static_cast<size_t>(GetHandleSize(image)));
}
