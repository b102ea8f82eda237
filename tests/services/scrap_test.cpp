// The clipboard module against another program on the clipboard: the formats each scrap type
// travels in, the private block of typed entries, and blocks of the private format that are not
// whole.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "graphics/resource_data.h"
#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/pointer_arguments.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/bytes.h"
#include "tests/support/clip_peer.h"
#include "tests/support/graphics_support.h"
#include "tests/support/image_support.h"
#include "tests/support/pict_support.h"
#include "tests/support/window_support.h"

namespace {


// A private block of (type, data) entries in order.
std::string PrivateBlock(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string pairs = Little32(static_cast<uint32_t>(entries.size())), data;
  for (const auto& entry : entries) {
    pairs += entry.first + Little32(static_cast<uint32_t>(entry.second.size()));
    data += entry.second;
  }
  return pairs + data;
}

// A bottom-up packed DIB of 24-bit pixels, two by two.
std::string SmallDib() {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = 2;
  header.biHeight = 2;
  header.biPlanes = 1;
  header.biBitCount = 24;
  std::string dib(reinterpret_cast<const char*>(&header), sizeof header);
  return dib + std::string("\x01\x02\x03\x04\x05\x06\0\0\x07\x08\x09\x0a\x0b\x0c\0\0", 16);
}

// Picture data of three by two pixels in one pixel image of the depth: 8 bits indexed or 32 bits
// direct with alpha.
std::string PictureOfDepth(int depth) {
  PixelImageSpec spec;
  spec.bounds = spec.dest = RECT{0, 0, 3, 2};
  std::vector<uint8_t> rows;
  if (depth == 8) {
    spec.rowBytes = 4;
    spec.colors = {{0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0}};
    rows = {0, 1, 0, 0, 1, 0, 1, 0};
  } else {
    spec.opcode = 0x9A;
    spec.pixelSize = 32;
    spec.componentCount = 4;  // with alpha: three components make a 24-bit image
    spec.rowBytes = 12;
    spec.packType = 1;
    rows.assign(24, 0x80);
  }
  PictBuilder pict(2, RECT{0, 0, 3, 2});
  AppendPixelImage(pict, spec, rows);
  const std::vector<uint8_t> data = pict.AlignEven().End().Data();
  return std::string(data.begin(), data.end());
}

class ScrapTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    resources_.Add(kColorTableResource, 501, ScreenPaletteClut());
    ASSERT_TRUE(peer_.Ready());
    ASSERT_EQ(peer_.Ask("put"), "ok");  // an empty clipboard that the peer owns
  }

  // Binds a global variable to a handle value of the bytes.
  void BindHandle(const char* name, const std::string& bytes) {
    Handle h = NewHandle(static_cast<int32_t>(bytes.size()));
    if (!bytes.empty()) {
      HandleLock lock(h);
      memcpy(lock.Address(), bytes.data(), bytes.size());
    }
    SetSymbolValue(InternSymbol(name), NewHandleValue(h));
  }
  // Binds a global variable to a string of the bytes (no NUL among them).
  void BindString(const char* name, const std::string& bytes) {
    SetSymbolValue(InternSymbol(name), NewStringCopy(bytes.c_str()));
  }
  // get-scrap of the type: the handle's bytes, or nothing for NIL.
  std::optional<std::string> Get(const std::string& type) {
    Run("(define got (get-scrap \"" + type + "\"))");
    return HandleBytesOrNothing(GetSymbolValue(InternSymbol("got")));
  }
  std::string Available(const std::string& type) { return Run("(scrap-available? \"" + type + "\")"); }
  // The peer's copy of a format's block.
  std::string PeerGets(const char* format) {
    std::string hex = peer_.Ask(std::string("get ") + format);
    return hex == "none" ? hex : FromHex(hex);
  }

  TestResources resources_;
  ClipPeer peer_;
};

TEST_F(ScrapTest, TextTravelsAsCfTextWithLineFeedsAfterReturnsAndANul) {
  BindString("x", "a\rb");
  Run("(put-scrap \"TEXT\" x nil)");
  EXPECT_EQ(PeerGets("text"), std::string("a\r\nb\0", 5));
  EXPECT_EQ(Get("TEXT"), std::string("a\r\nb"));
  EXPECT_EQ(Available("TEXT"), "t");
  EXPECT_EQ(Available("styl"), "()");
  EXPECT_EQ(Get("styl"), std::nullopt);
}

TEST_F(ScrapTest, TextOfAnotherProgramEndsAtItsNulOrItsBlock) {
  struct Case {
    const char* put;
    std::string expected;
  } cases[] = {
      {"610d0a6200787879", "a\r\nb"},  // bytes after the NUL are not read
      {"00", ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(peer_.Ask(std::string("put text ") + c.put), "ok");
    EXPECT_EQ(Get("TEXT"), c.expected) << c.put;
  }
  // Without a NUL the block's end bounds the text (Wine puts a NUL in place of its last byte).
  ASSERT_EQ(peer_.Ask("put text 616263"), "ok");
  std::optional<std::string> text = Get("TEXT");
  ASSERT_TRUE(text);
  EXPECT_TRUE(*text == "abc" || *text == "ab") << *text;
}

TEST_F(ScrapTest, OtherTypesShareOnePrivateBlockInTheOrderPut) {
  BindString("x", "XX");
  BindString("y", "yyy");
  BindString("z", "z");
  Run("(put-scrap \"styl\" x nil) (put-scrap \"edst\" y t)");
  EXPECT_EQ(PeerGets("private"), PrivateBlock({{"styl", "XX"}, {"edst", "yyy"}}));
  EXPECT_EQ(Available("edst"), "t");
  EXPECT_EQ(Available("abcd"), "()");
  EXPECT_EQ(Get("edst"), std::string("yyy"));
  EXPECT_EQ(Get("abcd"), std::nullopt);

  // A type put twice keeps both entries; readers take the first.
  Run("(put-scrap \"styl\" x nil) (put-scrap \"styl\" z t)");
  EXPECT_EQ(PeerGets("private"), PrivateBlock({{"styl", "XX"}, {"styl", "z"}}));
  EXPECT_EQ(Get("styl"), std::string("XX"));
}

TEST_F(ScrapTest, PuttingWithoutAppendEmptiesWhatOtherProgramsPut) {
  ASSERT_EQ(peer_.Ask("put text 686900"), "ok");
  BindString("x", "XX");
  Run("(put-scrap \"styl\" x t)");
  EXPECT_EQ(PeerGets("text"), std::string("hi\0", 3)) << "append? t keeps it";
  Run("(put-scrap \"styl\" x nil)");
  EXPECT_EQ(PeerGets("text"), "none");
  EXPECT_EQ(peer_.Ask("list"), "private");
  EXPECT_EQ(Available("TEXT"), "()");
}

TEST_F(ScrapTest, ABitmapOfAnotherProgramIsThePictureAsItsPackedDib) {
  ASSERT_EQ(peer_.Ask("put dib " + ToHex(SmallDib())), "ok");
  EXPECT_EQ(Available("PICT"), "t");
  EXPECT_EQ(Get("PICT"), SmallDib());
}

TEST_F(ScrapTest, PicturesAreDrawnAtTheirOwnDepthAndPutAsDibs) {
  for (int depth : {8, 32}) {
    BindHandle("pict", PictureOfDepth(depth));
    Run("(put-scrap \"PICT\" pict nil)");
    const std::string dib = PeerGets("dib");
    ASSERT_GE(dib.size(), sizeof(BITMAPINFOHEADER)) << depth;
    BITMAPINFOHEADER header;
    memcpy(&header, dib.data(), sizeof header);
    EXPECT_EQ(header.biWidth, 3) << depth;
    EXPECT_EQ(std::abs(header.biHeight), 2) << depth;
    EXPECT_EQ(header.biBitCount, depth);
  }
  // A packed DIB goes unchanged.
  BindHandle("dib", SmallDib());
  Run("(put-scrap \"PICT\" dib nil)");
  EXPECT_EQ(PeerGets("dib"), SmallDib());
}

TEST_F(ScrapTest, APictureWithAnEmptyFramePutsNothing) {
  for (RECT frame : {RECT{0, 0, 0, 0}, RECT{10, 10, 5, 20}}) {
    PictBuilder pict(2, frame);
    const std::vector<uint8_t> data = pict.AlignEven().End().Data();
    BindHandle("pict", std::string(data.begin(), data.end()));
    Run("(put-scrap \"TEXT\" \"old\" nil) (put-scrap \"PICT\" pict t)");
    EXPECT_EQ(PeerGets("dib"), "none") << RectText(frame);
    EXPECT_EQ(PeerGets("text"), std::string("old\0", 4)) << RectText(frame);
  }
}

// Blocks of another program that are not whole hold no entries; appending starts a new block.
TEST_F(ScrapTest, PrivateBlocksThatAreNotWholeHoldNoEntries) {
  const std::string whole = PrivateBlock({{"styl", "abc"}, {"edst", "de"}});
  struct Case {
    const char* name;
    std::string block;
  } cases[] = {
      {"truncated data", whole.substr(0, whole.size() - 1)},
      {"truncated pairs", whole.substr(0, 10)},
      {"count past the block", Little32(3) + whole.substr(4)},
      {"count x 8 wrapping 32 bits", Little32(0x20000001) + whole.substr(4)},
      {"size past the block", whole.substr(0, 8) + Little32(4) + whole.substr(12)},
      {"size wrapping the sum", whole.substr(0, 16) + Little32(0xFFFFFFFE) + whole.substr(20)},
      {"three bytes", "\1\0\0"},
  };
  BindString("x", "new");
  for (const Case& c : cases) {
    ASSERT_EQ(peer_.Ask("put private " + ToHex(c.block)), "ok") << c.name;
    EXPECT_EQ(Available("styl"), "()") << c.name;
    EXPECT_EQ(Get("styl"), std::nullopt) << c.name;
    Run("(put-scrap \"abcd\" x t)");
    EXPECT_EQ(PeerGets("private"), PrivateBlock({{"abcd", "new"}})) << c.name;
  }
  // The whole block is read, and appended to.
  ASSERT_EQ(peer_.Ask("put private " + ToHex(whole)), "ok");
  EXPECT_EQ(Get("edst"), std::string("de"));
  Run("(put-scrap \"abcd\" x t)");
  EXPECT_EQ(PeerGets("private"), PrivateBlock({{"styl", "abc"}, {"edst", "de"}, {"abcd", "new"}}));
}

}  // namespace
