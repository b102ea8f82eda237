// Compressed blocks: a 4-byte length and a zlib stream that a plain inflate reads; round trips;
// short, cut and inconsistent blocks; and seeded mutants of a block, each giving data or nothing.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "storage/compression.h"
#include "tests/support/kernel_fixture.h"

namespace {

// Moves strings into handles, runs them through CompressHandle and UncompressHandle, and compares
// the bytes that come back. HandleOf and BytesOf cross between std::string and Handle; Compressed
// and Uncompressed build on them and dispose of the handles they make, so the tests themselves
// deal only in strings. Test data is a repeated phrase or comes from generators with fixed seeds.
class CompressionTest : public KernelTest {};

Handle HandleOf(const std::string& bytes) {
  Handle h = NewHandleOrError(static_cast<int32_t>(bytes.size()));
  // The HandleLock temporary lives until the end of the full expression, so it spans the whole
  // copy.
  if (!bytes.empty()) memcpy(HandleLock(h).Address(), bytes.data(), bytes.size());
  return h;
}

std::string BytesOf(Handle h) {
  std::string bytes(static_cast<size_t>(GetHandleSize(h)), '\0');
  if (!bytes.empty()) memcpy(&bytes[0], HandleLock(h).Address(), bytes.size());
  return bytes;
}

// The data of a block, or "none" when there is none; the handles are disposed.
std::string Uncompressed(const std::string& block) {
  Handle in = HandleOf(block);
  Handle out = UncompressHandle(in);
  DisposeHandle(in);
  // UncompressHandle answers 0 for a block it refuses; the word "none" stands for that, apart from
  // the empty string, which is the valid result of a block of length 0.
  std::string data = out ? BytesOf(out) : "none";
  DisposeHandle(out);
  return data;
}

std::string Compressed(const std::string& data) {
  Handle in = HandleOf(data);
  Handle out = CompressHandle(in);
  EXPECT_NE(out, 0);
  DisposeHandle(in);
  std::string block = BytesOf(out);
  DisposeHandle(out);
  return block;
}

std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  // Each byte is the low 8 bits of one 32-bit draw, which leaves zlib next to nothing to shorten.
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string Repeated(size_t n) {
  std::string bytes;
  while (bytes.size() < n) bytes += "the portrait code of a face; ";
  // Cuts the last phrase: for n = 100, four phrases of 29 characters make 116, cut to 100.
  bytes.resize(n);
  return bytes;
}

// The four bytes are taken as they lie in memory, so the field is in the machine's own byte order:
// on a little-endian machine 5000 (0x1388) is 88 13 00 00.
std::string LengthField(uint32_t n) { return std::string(reinterpret_cast<const char*>(&n), 4); }

// The output handle grows past its first 64 KiB for the larger cases.
TEST_F(CompressionTest, BlocksAreALengthAndAZlibStreamAndRoundTrip) {
  for (const std::string& data : {std::string(), std::string("x"), RandomBytes(1000, 1), Repeated(100000),
                                  RandomBytes(300000, 2)}) {
    SCOPED_TRACE(data.size());
    std::string block = Compressed(data);
    ASSERT_GE(block.size(), 4u);
    EXPECT_EQ(block.substr(0, 4), LengthField(static_cast<uint32_t>(data.size())));
    // One byte of room more than the data needs, so that a stream inflating to one byte too many
    // shows up in the comparison, and empty data still has a buffer.
    std::string inflated(data.size() + 1, '\0');
    uLongf inflatedLength = static_cast<uLongf>(inflated.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(&inflated[0]), &inflatedLength,
                         reinterpret_cast<const Bytef*>(block.data() + 4), static_cast<uLong>(block.size() - 4)),
              Z_OK);
    EXPECT_EQ(inflated.substr(0, inflatedLength), data);
    EXPECT_EQ(Uncompressed(block), data);
  }
}

TEST_F(CompressionTest, ShortCutAndInconsistentBlocksGiveNothing) {
  std::string data = Repeated(5000);
  std::string block = Compressed(data);
  std::string stream = block.substr(4);
  struct Case {
    const char* what;
    std::string block;
  } cases[] = {
      {"empty", ""},
      {"three bytes", block.substr(0, 3)},
      {"length alone", block.substr(0, 4)},
      {"last byte cut", block.substr(0, block.size() - 1)},
      {"half cut", block.substr(0, block.size() / 2)},
      {"length one more", LengthField(5001) + stream},
      {"length one less", LengthField(4999) + stream},
      {"length 2^31 - 1", LengthField(INT32_MAX) + stream},
      {"length 2^32 - 1", LengthField(UINT32_MAX) + stream},
      {"not zlib", LengthField(5000) + std::string(100, 'z')},
  };
  for (const Case& c : cases) EXPECT_EQ(Uncompressed(c.block), "none") << c.what;
  // Bytes after the end of the zlib stream do not spoil a block, unlike a wrong length.
  EXPECT_EQ(Uncompressed(block + "trailing"), data);
}

// Every mutant gives the data its length field announces, or nothing; none crashes.
TEST_F(CompressionTest, SeededMutantsGiveDataOrNothing) {
  constexpr int kMutants = 100000;
  std::string original = Compressed(Repeated(3000) + RandomBytes(500, 3));
  std::mt19937 random(21);
  int expanded = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kMutants; i++) {
    std::string block = original;
    // A quarter of the mutants are cut by at least one byte, a quarter gain 0 to 15 bytes, and
    // half have 1 to 4 bits flipped.
    switch (random() % 4) {
      case 0: block.resize(random() % block.size()); break;
      case 1: block += RandomBytes(random() % 16, random()); break;
      default:
        for (uint32_t flips = 1 + random() % 4; flips > 0; flips--) block[random() % block.size()] ^= 1 << (random() % 8);
    }
    std::string data = Uncompressed(block);
    if (data == "none") continue;
    expanded++;
    uint32_t length;
    // A block under four bytes has given "none" and been skipped above, so the length field can be
    // read here.
    memcpy(&length, block.data(), 4);
    ASSERT_EQ(data.size(), length) << "mutant " << i;
  }
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%d mutants, %d expanded, in %.1f s\n", kMutants, expanded, seconds);
}

}  // namespace
