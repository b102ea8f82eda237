// JPEG images with libjpeg's 6b interface: a source adapter over an input stream that ends a short
// file with an end-of-image marker, an error manager that returns to the codec without a message,
// the scanlines of a decode turned into a bottom-up packed DIB, and a packed DIB compressed into a
// growing buffer. Nothing that can throw runs inside libjpeg's calls: the buffers are made
// between them, and the compressed bytes reach a handle once libjpeg is done.
#include "graphics/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "graphics/dib.h"
#include "graphics/image.h"
#include "kernel/handle_streams.h"

#include <jpeglib.h>

namespace {
constexpr uint32_t kBufferBytes = 4096;
constexpr JOCTET kEndOfImage[2] = {0xFF, 0xD9};
constexpr int kGreyLevels = 256;
constexpr UINT8 kDotsPerInch = 1;
constexpr UINT16 kEncodedDensity = 132;
constexpr uint32_t kMaxColourMap = 256;

// The manager must stay the first member: libjpeg passes back only `info->err`, and
// `ReturnToCodec` casts that pointer to the whole struct to find `recovery`.
struct JpegErrors {
  jpeg_error_mgr manager;
  jmp_buf recovery;
};

// libjpeg requires its error exit not to return. The jump lands in whichever of `ReadScanlines`,
// `ReadFrame` or `Compress` set `recovery`, so library calls that can fail belong inside those
// functions while they are still running.
[[noreturn]] void ReturnToCodec(j_common_ptr info) { longjmp(reinterpret_cast<JpegErrors*>(info->err)->recovery, 1); }

void IgnoreMessage(j_common_ptr) {}

// `jpeg_std_error` fills in every handler, so the two replacements have to come after it.
jpeg_error_mgr* InstallErrors(JpegErrors& errors) {
  jpeg_std_error(&errors.manager);
  errors.manager.error_exit = ReturnToCodec;
  errors.manager.output_message = IgnoreMessage;
  return &errors.manager;
}

// --- decoding ---

struct StreamSource {
  // First member for the same reason as in `JpegErrors`: the callbacks cast `info->src` back to
  // this struct.
  jpeg_source_mgr manager;
  ObjInputHandle* stream;
  JOCTET buffer[kBufferBytes];
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// Always answers TRUE, so libjpeg never suspends for lack of input. At the end of the stream each
// call supplies the two marker bytes again, which lets a truncated image finish with whatever rows
// it has.
boolean FillBuffer(j_decompress_ptr info) {
  StreamSource* source = reinterpret_cast<StreamSource*>(info->src);
  uint32_t count = source->stream->ReadBlock(source->buffer, kBufferBytes);
  if (count == 0) {
    memcpy(source->buffer, kEndOfImage, sizeof kEndOfImage);
    count = sizeof kEndOfImage;
  }
  source->manager.next_input_byte = source->buffer;
  source->manager.bytes_in_buffer = count;
  return TRUE;
}

// Skips across buffer refills. With 5000 bytes to skip and 1000 buffered, `count` drops to 4000, a
// refill brings up to 4096 bytes, and a full one is left with 96 unread. Past the end of the
// stream each refill still yields two bytes, so the loop ends.
void SkipData(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* source = info->src;
  while (static_cast<unsigned long>(count) > source->bytes_in_buffer) {
    count -= static_cast<long>(source->bytes_in_buffer);
    FillBuffer(info);
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= static_cast<size_t>(count);
}

// Not copyable, because `info` points at the `errors` and `source` members of this same object.
struct JpegDecoder {
  explicit JpegDecoder(ObjInputHandle& stream) {
    info.err = InstallErrors(errors);
    // A null position with 0 bytes buffered makes libjpeg's first read call `FillBuffer`.
    source.manager = jpeg_source_mgr{nullptr, 0, InitSource, FillBuffer, SkipData, jpeg_resync_to_restart, TermSource};
    source.stream = &stream;
  }
  ~JpegDecoder() { jpeg_destroy_decompress(&info); }
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Zeroed so that the destructor's destroy call finds a null memory manager, and does nothing, if
  // creation never got as far as making one.
  jpeg_decompress_struct info{};
  JpegErrors errors;
  StreamSource source;
  int64_t rowBytes = 0;
  std::unique_ptr<uint8_t, PtrDisposer> scanlines;  // top row first, rowBytes each
};

// Creates the decompression record and reads the header. Called under the set-jump point.
void ReadHeader(JpegDecoder& d) {
  jpeg_create_decompress(&d.info);
  d.info.src = &d.source.manager;
  jpeg_read_header(&d.info, TRUE);
}

// Decodes every scanline into the decoder's buffer; false after a libjpeg error, for colours of
// another space, or for an image past the size limit.
bool ReadScanlines(JpegDecoder& d) {
  // A libjpeg error resumes here with a nonzero value. Everything that needs freeing hangs off
  // `d`, which the caller owns, so the jump skips no destructor in this function.
  if (setjmp(d.errors.recovery)) return false;
  ReadHeader(d);
  // Computes the output size before decompression starts, so the limit can be checked and the
  // buffer made first.
  jpeg_calc_output_dimensions(&d.info);
  if (d.info.out_color_space != JCS_GRAYSCALE && d.info.out_color_space != JCS_RGB) return false;
  const int32_t bits = d.info.out_color_space == JCS_GRAYSCALE ? 8 : 24;
  d.rowBytes = DibRowBytes(d.info.output_width, bits);
  const int64_t bytes = d.rowBytes * d.info.output_height;
  // Counts the 1024-byte grey table even for colour images, so the total is an upper bound.
  // Staying within the limit also keeps `bytes` in the range of the int32_t casts here and in
  // `MakeDib`.
  const int64_t dibBytes = kDibHeaderSize + kGreyLevels * int64_t{sizeof(RGBQUAD)} + bytes;
  if (bytes == 0 || dibBytes > kMaxDecodedImageBytes) return false;
  d.scanlines.reset(static_cast<uint8_t*>(NewPtrOrError(static_cast<int32_t>(bytes))));
  // libjpeg writes only the pixels of a row. Clearing the buffer gives the padding bytes, which
  // `MakeDib` copies along with them, a defined value.
  memset(d.scanlines.get(), 0, static_cast<size_t>(bytes));
  jpeg_start_decompress(&d.info);
  while (d.info.output_scanline < d.info.output_height) {
    // The library advances `output_scanline` after each row, so it serves as both the loop counter
    // and the row index.
    JSAMPROW row = d.scanlines.get() + d.info.output_scanline * d.rowBytes;
    if (jpeg_read_scanlines(&d.info, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(&d.info);
  return true;
}

// Stops after the header, so no scanline buffer is made and `rowBytes` stays 0.
bool ReadFrame(JpegDecoder& d) {
  if (setjmp(d.errors.recovery)) return false;
  ReadHeader(d);
  return true;
}

// Rows last scanline first; colour pixels from red, green, blue to blue, green, red.
Handle MakeDib(const JpegDecoder& d) {
  const bool grey = d.info.out_color_space == JCS_GRAYSCALE;
  const int32_t width = static_cast<int32_t>(d.info.output_width), height = static_cast<int32_t>(d.info.output_height);
  // Colour DIBs carry no table, so their rows start straight after the header.
  const int32_t tableBytes = grey ? kGreyLevels * sizeof(RGBQUAD) : 0;
  Handle dib = NewHandle(static_cast<int32_t>(kDibHeaderSize + tableBytes + d.rowBytes * height));
  HandleLock lock(dib);
  uint8_t* out = static_cast<uint8_t*>(lock.Address());
  FillBitmapInfoHeader(reinterpret_cast<BITMAPINFOHEADER*>(out), width, height, grey ? 8 : 24, 0, 0,
                       grey ? kGreyLevels : 0);
  RGBQUAD* table = reinterpret_cast<RGBQUAD*>(out + kDibHeaderSize);
  for (int i = 0; grey && i < kGreyLevels; i++) {
    const BYTE level = static_cast<BYTE>(i);
    table[i] = RGBQUAD{level, level, level, 0};
  }
  uint8_t* rows = out + kDibHeaderSize + tableBytes;
  for (int32_t y = 0; y < height; y++) {
    // Reverses the row order: with a height of 3, stored row 0 comes from scanline 2 and stored
    // row 2 from scanline 0.
    const uint8_t* in = d.scanlines.get() + (height - 1 - y) * d.rowBytes;
    uint8_t* row = rows + y * d.rowBytes;
    memcpy(row, in, static_cast<size_t>(d.rowBytes));
    for (int32_t x = 0; !grey && x < width; x++) std::swap(row[3 * x], row[3 * x + 2]);
  }
  return dib;
}

// --- encoding ---

// The DIB read from the stream: its colour map and its rows as stored.
struct DibInput {
  int32_t width = 0;
  int32_t height = 0;  // rows
  bool bottomUp = false;
  int32_t bitCount = 0;
  int64_t rowBytes = 0;
  // Zeroed at full size, so any byte is a valid index and one beyond the colours actually read
  // gives black.
  RGBQUAD map[kMaxColourMap] = {};
  std::unique_ptr<uint8_t, PtrDisposer> rows;
};

bool ReadExactly(ObjInputHandle& stream, void* buffer, uint32_t count) { return stream.ReadBlock(buffer, count) == count; }

// An uncompressed DIB of 8 or 24 bits with a 40-byte header, one plane, and every row present.
bool ReadDib(ObjInputHandle& stream, DibInput& dib) {
  BITMAPINFOHEADER header;
  if (!ReadExactly(stream, &header, sizeof header)) return false;
  // INT32_MIN is refused because the negation for top-down DIBs below has no int32_t result for
  // it.
  if (header.biSize != kDibHeaderSize || header.biPlanes != 1 || (header.biBitCount != 8 && header.biBitCount != 24) ||
      header.biCompression != BI_RGB || header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN)
    return false;
  // An 8-bit DIB with a count of 0 has the full 256 colours. A 24-bit DIB may carry a table too;
  // it is read only to bring the stream to the rows, so a count of 16 moves past 64 bytes.
  const uint32_t colours = header.biBitCount == 8 && header.biClrUsed == 0 ? kMaxColourMap : header.biClrUsed;
  if (colours > kMaxColourMap) return false;
  if (!ReadExactly(stream, dib.map, colours * sizeof(RGBQUAD))) return false;
  dib.width = header.biWidth;
  dib.height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  dib.bottomUp = header.biHeight > 0;
  dib.bitCount = header.biBitCount;
  dib.rowBytes = DibRowBytes(dib.width, dib.bitCount);
  const int64_t bytes = dib.rowBytes * dib.height;
  // Compared with what is left in the stream before allocating, so a header that promises more
  // rows than follow is refused without making a buffer.
  if (bytes > stream.GetStreamLength() - stream.GetStreamPos()) return false;
  dib.rows.reset(static_cast<uint8_t*>(NewPtrOrError(static_cast<int32_t>(bytes))));
  return ReadExactly(stream, dib.rows.get(), static_cast<uint32_t>(bytes));
}

// Red, green, blue of the DIB row that is `y` rows from the top.
void RgbRow(const DibInput& dib, int32_t y, uint8_t* out) {
  // For a height of 10, the top row (y = 0) is stored row 9 when bottom-up and stored row 0
  // otherwise.
  const uint8_t* row = dib.rows.get() + (dib.bottomUp ? dib.height - 1 - y : y) * dib.rowBytes;
  for (int32_t x = 0; x < dib.width; x++, out += 3) {
    if (dib.bitCount == 8) {
      const RGBQUAD& c = dib.map[row[x]];
      out[0] = c.rgbRed;
      out[1] = c.rgbGreen;
      out[2] = c.rgbBlue;
    } else {
      out[0] = row[3 * x + 2];
      out[1] = row[3 * x + 1];
      out[2] = row[3 * x];
    }
  }
}

// Full buffers go to a byte vector; running out of memory there is a libjpeg error.
struct VectorDestination {
  // First member, since the callbacks cast `info->dest` back to this struct.
  jpeg_destination_mgr manager;
  JOCTET buffer[kBufferBytes];
  std::vector<uint8_t> bytes;
  bool failed = false;
};

// Called by libjpeg at the start of compression and by `EmptyBuffer` after each flush, to offer
// the whole buffer again.
void InitDestination(j_compress_ptr info) {
  VectorDestination* d = reinterpret_cast<VectorDestination*>(info->dest);
  d->manager.next_output_byte = d->buffer;
  d->manager.free_in_buffer = kBufferBytes;
}

void Keep(j_compress_ptr info, size_t count) {
  VectorDestination* d = reinterpret_cast<VectorDestination*>(info->dest);
  try {
    d->bytes.insert(d->bytes.end(), d->buffer, d->buffer + count);
  } catch (const std::bad_alloc&) {
    d->failed = true;
  }
  // Raised after the catch block has ended, so that the longjmp does not leave a handler with its
  // exception still alive.
  if (d->failed) info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
}

boolean EmptyBuffer(j_compress_ptr info) {
  // libjpeg expects the whole buffer to be taken here, whatever `free_in_buffer` says at that
  // moment.
  Keep(info, kBufferBytes);
  InitDestination(info);
  return TRUE;
}

// Keeps the last, partly filled buffer: with 96 of 4096 bytes free, 4000 are appended.
void TermDestination(j_compress_ptr info) { Keep(info, kBufferBytes - info->dest->free_in_buffer); }

struct JpegEncoder {
  JpegEncoder() {
    info.err = InstallErrors(errors);
    destination.manager.init_destination = InitDestination;
    destination.manager.empty_output_buffer = EmptyBuffer;
    destination.manager.term_destination = TermDestination;
  }
  ~JpegEncoder() { jpeg_destroy_compress(&info); }
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  jpeg_compress_struct info{};
  JpegErrors errors;
  VectorDestination destination{};
};

// The scanline buffer and the encoder belong to the caller, so the error jump passes over no
// destructor here.
bool Compress(JpegEncoder& e, const DibInput& dib, uint8_t* scanline, int quality) {
  if (setjmp(e.errors.recovery)) return false;
  jpeg_create_compress(&e.info);
  // Set after creation, which clears every field of the record that matters here except `err`.
  e.info.dest = &e.destination.manager;
  e.info.image_width = static_cast<JDIMENSION>(dib.width);
  e.info.image_height = static_cast<JDIMENSION>(dib.height);
  e.info.input_components = 3;
  e.info.in_color_space = JCS_RGB;
  // Needs the input colour space set above, and resets quality and density, so both are set after
  // it.
  jpeg_set_defaults(&e.info);
  jpeg_set_quality(&e.info, quality, TRUE);
  e.info.density_unit = kDotsPerInch;
  e.info.X_density = kEncodedDensity;
  e.info.Y_density = kEncodedDensity;
  jpeg_start_compress(&e.info, TRUE);
  for (int32_t y = 0; y < dib.height; y++) {
    RgbRow(dib, y, scanline);
    JSAMPROW row = scanline;
    jpeg_write_scanlines(&e.info, &row, 1);
  }
  // Flushes the remaining data through `TermDestination`; until then `bytes` is incomplete.
  jpeg_finish_compress(&e.info);
  return true;
}
}  // namespace

// The DIB is built only after the set-jump function has returned, so a failing allocation unwinds
// normally and the decoder's destructor frees the scanlines.
Handle DecodeJpeg(ObjInputHandle& stream) {
  JpegDecoder decoder(stream);
  if (!ReadScanlines(decoder)) return 0;
  return MakeDib(decoder);
}

Rect JpegFrame(ObjInputHandle& stream) {
  JpegDecoder decoder(stream);
  if (!ReadFrame(decoder)) return MakeRect(0, 0, 0, 0);
  return MakeRect(0, 0, static_cast<int32_t>(decoder.info.image_width), static_cast<int32_t>(decoder.info.image_height));
}

Handle EncodeJpeg(ObjInputHandle& stream, int quality) {
  DibInput dib;
  if (!ReadDib(stream, dib)) return 0;
  const int64_t scanlineBytes = int64_t{dib.width} * 3;
  if (scanlineBytes > INT32_MAX) return 0;
  // One unpadded row of three bytes per pixel, reused for each row that `RgbRow` converts.
  std::unique_ptr<uint8_t, PtrDisposer> scanline(static_cast<uint8_t*>(NewPtrOrError(static_cast<int32_t>(scanlineBytes))));
  JpegEncoder encoder;
  if (!Compress(encoder, dib, scanline.get(), quality)) return 0;
  const std::vector<uint8_t>& bytes = encoder.destination.bytes;
  Handle jpeg = NewHandleOrError(static_cast<int32_t>(bytes.size()));
  memcpy(HandleLock(jpeg).Address(), bytes.data(), bytes.size());
  return jpeg;
}
