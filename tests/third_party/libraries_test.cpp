// The linked libraries work: a zlib round trip, and a PNG and a JPEG written and read back.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace {

// Runs small buffers through zlib, libpng and libjpeg entirely in memory and compares what comes
// back with what went in. The PNG leaves through AppendPng into a byte vector, and ReadPng feeds
// that vector back by way of a PngSource that remembers how far the reader has got. The JPEG uses
// libjpeg's own memory destination and source instead. Both image formats need their calls in
// order: input or output set up, then header, then rows.
constexpr int kSide = 4;

TEST(Libraries, ZlibRoundTrip) {
  std::vector<Bytef> text(1000, 'k');
  // Goes into compress2 as the capacity of the buffer and comes out as the length really used, so
  // it starts at the worst case.
  uLongf packedSize = compressBound(text.size());
  std::vector<Bytef> packed(packedSize);
  ASSERT_EQ(compress2(packed.data(), &packedSize, text.data(), text.size(), 9), Z_OK);
  EXPECT_LT(packedSize, text.size());
  std::vector<Bytef> unpacked(text.size());
  uLongf unpackedSize = unpacked.size();
  ASSERT_EQ(uncompress(unpacked.data(), &unpackedSize, packed.data(), packedSize), Z_OK);
  EXPECT_EQ(unpacked, text);
}

void AppendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

struct PngSource {
  const std::vector<uint8_t>* bytes;
  size_t position;
};

void ReadPng(png_structp png, png_bytep data, png_size_t length) {
  auto* in = static_cast<PngSource*>(png_get_io_ptr(png));
  // png_error does not return, so the copy is skipped: with 10 bytes left, a request for 10 passes
  // and one for 11 stops here.
  if (in->position + length > in->bytes->size()) png_error(png, "truncated");
  memcpy(data, in->bytes->data() + in->position, length);
  in->position += length;
}

TEST(Libraries, PngWrittenAndDecoded) {
  std::vector<uint8_t> file;
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop writeInfo = png_create_info_struct(writer);
  png_set_write_fn(writer, &file, AppendPng, nullptr);
  png_set_IHDR(writer, writeInfo, kSide, kSide, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(writer, writeInfo);
  for (png_byte y = 0; y < kSide; y++) {
    png_byte row[kSide] = {y, static_cast<png_byte>(y * 2), 0, 255};
    png_write_row(writer, row);
  }
  png_write_end(writer, nullptr);
  png_destroy_write_struct(&writer, &writeInfo);

  PngSource source{&file, 0};
  png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop readInfo = png_create_info_struct(reader);
  png_set_read_fn(reader, &source, ReadPng);
  png_read_info(reader, readInfo);
  EXPECT_EQ(png_get_image_width(reader, readInfo), static_cast<png_uint_32>(kSide));
  png_byte row[kSide];
  // Each read overwrites the row, which ends up holding y = 2, so its second pixel is 2 * 2 = 4.
  for (int y = 0; y < 3; y++) png_read_row(reader, row, nullptr);
  EXPECT_EQ(row[1], 4);
  EXPECT_EQ(row[3], 255);
  png_destroy_read_struct(&reader, &readInfo, nullptr);
}

TEST(Libraries, JpegHasTheClassicInterfaceAndRoundTrips) {
  static_assert(JPEG_LIB_VERSION == 62, "the 6b interface");
  jpeg_compress_struct c;
  jpeg_error_mgr cerr;
  // Must precede jpeg_create_compress, which already reports its errors through this manager.
  c.err = jpeg_std_error(&cerr);
  jpeg_create_compress(&c);
  // Null and zero make jpeg_mem_dest allocate the buffer itself; the caller frees it, here only
  // after the decompressor that reads from it is gone.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = c.image_height = 8;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  JSAMPLE line[8];
  memset(line, 200, sizeof line);
  while (c.next_scanline < c.image_height) {
    JSAMPROW rows[1] = {line};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);

  jpeg_decompress_struct d;
  jpeg_error_mgr derr;
  d.err = jpeg_std_error(&derr);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, buffer, size);
  ASSERT_EQ(jpeg_read_header(&d, TRUE), JPEG_HEADER_OK);
  jpeg_start_decompress(&d);
  EXPECT_EQ(d.output_width, 8u);
  JSAMPROW rows[1] = {line};
  while (d.output_scanline < d.output_height) {
    // Cleared so that the 200 checked below can only come from the decoder, not from the row
    // compressed earlier.
    memset(line, 0, sizeof line);
    jpeg_read_scanlines(&d, rows, 1);
    EXPECT_NEAR(line[3], 200, 2);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  free(buffer);
}

}  // namespace
