// The walk over picture data, seen through a table of procedures that records every call.
#include "graphics/pict.h"

#include <gtest/gtest.h>

#include "graphics/pict_tables.h"
#include "kernel/value.h"
#include "tests/support/pict_support.h"

namespace {

using Log = std::vector<std::string>;

// Also the default destination, so a picture built on this frame maps one to one and the log shows
// its coordinates as they stand in the data.
const RECT kFrame{0, 0, 100, 100};
const std::string kNil = std::to_string(static_cast<int32_t>(NIL));

// Clears the shared log before the walk and returns it by value, so a later call cannot change an
// earlier result.
Log Play(std::vector<uint8_t> data, RECT dest = kFrame, PictProcs procs = RecordingProcs()) {
  ClearPictLog();
  GuardedBytes guarded(data);
  PlayPicture(guarded.Data(), static_cast<int32_t>(data.size()), dest, procs);
  return PictLog();
}

Log Play(PictBuilder& pict, RECT dest = kFrame) { return Play(pict.Data(), dest); }

// A 1-bit BitsRect image, 8 × 1, of one stored byte.
void AppendSmallBitmap(PictBuilder& pict) {
  PixelImageSpec spec;
  spec.opcode = 0x90;
  spec.pixMap = false;
  // A PICT stores rows of fewer than 8 bytes unpacked and without a count, so one plain byte is
  // the whole pixel data.
  spec.rowBytes = 1;
  AppendPixelImage(pict, spec, {0xA5});
}

// No begin or end is expected: size, frame and version are checked before the picture is opened,
// so a refused one needs no closing.
TEST(PictWalk, FailedOpeningsCallOnlyTheErrorProc) {
  std::vector<uint8_t> twelveBytes = PictBuilder(1, kFrame).Data();
  twelveBytes.resize(12);
  std::vector<uint8_t> badVersion = PictBuilder(1, kFrame).End().Data();
  // Byte 10 holds 0x11 here. A version 2 picture has 0x00 there, so 0x11 0x02 matches neither
  // form.
  badVersion[11] = 0x02;
  std::vector<uint8_t> shortVersion2 = PictBuilder(2, kFrame).Data();
  shortVersion2.resize(13);
  const std::vector<std::vector<uint8_t>> cases = {
      twelveBytes,
      PictBuilder(1, RECT{10, 0, 10, 50}).End().Data(),  // no width
      PictBuilder(1, RECT{0, 60, 50, 20}).End().Data(),  // top below bottom
      badVersion,
      shortVersion2,
  };
  for (const auto& data : cases) EXPECT_EQ(Play(data), Log({"error 1 0"}));
}

TEST(PictWalk, DataWithoutEndOpcodeDrawsAllThenEndsWithCode1) {
  PictBuilder pict(1, kFrame);
  // The low bits of a shape opcode are its verb, logged first: 1 for 0x31, 0 for 0x50. Both shapes
  // are drawn before the walk runs out of data, so the error follows them.
  pict.Op(0x31).Rect(RECT{1, 2, 3, 4}).Op(0x50).Rect(RECT{5, 6, 7, 8});
  EXPECT_EQ(Play(pict), Log({"begin", "rect 1 1 2 3 4", "oval 0 5 6 7 8", "error 1 0", "end"}));
}

TEST(PictWalk, FrameIsMappedOntoTheDestination) {
  PictBuilder pict(1, RECT{10, 20, 60, 70});
  // Onto the doubled destination, left is 100 + (20 - 10) × 2 = 120 and top is 200 + (30 - 20) × 2
  // = 220.
  pict.Op(0x31).Rect(RECT{20, 30, 60, 40});
  pict.Op(0x20).Word(20).Word(10).Word(70).Word(60);  // from (h 10, v 20) to (h 60, v 70)
  // The size 18 counts itself (2), the bounding rect (8) and two points of 4 bytes. Points are
  // stored v first, so 30, 15 is logged as 15 30.
  pict.Op(0x70).Word(18).Rect(RECT{0, 0, 0, 0}).Word(30).Word(15).Word(45).Word(35);
  pict.End();
  // The same size: coordinates move with the frame's corner.
  EXPECT_EQ(Play(pict, RECT{10, 20, 60, 70}),
            Log({"begin", "rect 1 20 30 60 40", "moveto 10 20", "line 60 70", "poly 0 2 15 30 35 45", "end"}));
  EXPECT_EQ(Play(pict, RECT{110, 20, 160, 70}),
            Log({"begin", "rect 1 120 30 160 40", "moveto 110 20", "line 160 70", "poly 0 2 115 30 135 45", "end"}));
  // Twice the size: distances from the top-left corner double.
  EXPECT_EQ(Play(pict, RECT{100, 200, 200, 300}),
            Log({"begin", "rect 1 120 220 200 240", "moveto 100 200", "line 200 300", "poly 0 2 110 220 150 250",
                 "end"}));
}

TEST(PictWalk, OriginMovesThePictureOrigin) {
  PictBuilder pict(1, kFrame);
  pict.Op(0x0C).Word(10).Word(5).Op(0x30).Rect(RECT{20, 20, 30, 30});
  // Offsets add up instead of replacing one another. The first moves left to 20 - 10 and top to 20
  // - 5; this one brings the sum back to 0, so the rect comes out unmoved.
  pict.Op(0x0C).Word(-10).Word(-5).Op(0x30).Rect(RECT{20, 20, 30, 30}).End();
  EXPECT_EQ(Play(pict), Log({"begin", "rect 0 10 15 20 25", "rect 0 20 20 30 30", "end"}));
}

// A version 2 header opcode with a source rect of 200 × 50 over a frame of 100 × 100.
std::vector<uint8_t> HeaderPicture(int version, int32_t resolution) {
  PictBuilder pict(2, kFrame);
  // The operands take 24 bytes, with both resolutions in 16.16 fixed point: 0x00480000 is 72 and
  // 0x00960000 is 150.
  pict.Op(0x0C00).Word(version).Word(0).Long(resolution).Long(resolution).Rect(RECT{0, 0, 200, 50}).Long(0);
  pict.Op(0x0030).Rect(RECT{40, 10, 80, 20}).End();
  return pict.Data();
}

// What this opcode reports does not stop the walk: the rect behind it is drawn in every case. A
// wrong resolution still scales by the source rect, while an unknown version leaves the frame's
// scale.
TEST(PictWalk, HeaderOpcodeScalesBySourceRectAndChecksItsFields) {
  // Mapping 200 × 50 onto 100 × 100 halves h and doubles v: 40, 10, 80, 20 becomes 20, 20, 40, 40.
  const std::string scaled = "rect 0 20 20 40 40", unscaled = "rect 0 40 10 80 20";
  struct Case {
    int version;
    int32_t resolution;
    uint16_t flags;
    Log log;
  };
  const Case cases[] = {
      {0xFFFE, 0x00480000, 0, {"begin", scaled, "end"}},
      {0xFFFE, 0x00960000, 0, {"begin", "error 2 " + kNil, scaled, "end"}},
      {0xFFFE, 0x00960000, kPictAnyResolution, {"begin", scaled, "end"}},
      {0xFFFF, 0x00480000, 0, {"begin", unscaled, "end"}},
      {0x0001, 0x00480000, 0, {"begin", "error 1 " + kNil, unscaled, "end"}},
  };
  for (const Case& c : cases) {
    PictProcs procs = RecordingProcs();
    procs.flags = c.flags;
    EXPECT_EQ(Play(HeaderPicture(c.version, c.resolution), kFrame, procs), c.log) << std::hex << c.version;
  }
  // Without an ErrorProc the source rect still scales.
  PictProcs silent = RecordingProcs();
  silent.ErrorProc = nullptr;
  EXPECT_EQ(Play(HeaderPicture(0xFFFE, 0), kFrame, silent), Log({"begin", scaled, "end"}));
}

TEST(PictWalk, HeaderSourceRectOfNoSizeLeavesTheFrameScale) {
  PictBuilder pict(2, kFrame);
  // The rect is 0 wide and cannot be divided by, so the walk keeps mapping by the frame.
  pict.Op(0x0C00).Word(0xFFFE).Word(0).Long(0x00480000).Long(0x00480000).Rect(RECT{0, 0, 0, 50}).Long(0);
  pict.Op(0x0030).Rect(RECT{40, 10, 80, 20}).End();
  EXPECT_EQ(Play(pict), Log({"begin", "rect 0 40 10 80 20", "end"}));
}

TEST(PictWalk, Version2ResumesAtAnEvenOffsetAfterAPixelImage) {
  PictBuilder pict2(2, kFrame);
  AppendSmallBitmap(pict2);
  // The case needs an image that ends at an odd offset: 14 + 2 + 29 = 45. Version 2 opcodes start
  // at even offsets, so the walk must step over the pad byte that follows.
  ASSERT_EQ(pict2.Size() % 2, 1);
  pict2.AlignEven().Op(0x0030).Rect(RECT{1, 2, 3, 4}).End();
  // An image is logged as mode, bits per pixel, width and height.
  EXPECT_EQ(Play(pict2), Log({"begin", "bits 0 1 8 1", "rect 0 1 2 3 4", "end"}));

  PictBuilder pict1(1, kFrame);
  // One no-operation byte makes the image end at 12 + 1 + 1 + 29 = 43. Version 1 has no padding,
  // so rounding up there would swallow the 0x30.
  pict1.Op(0x00);
  AppendSmallBitmap(pict1);
  ASSERT_EQ(pict1.Size() % 2, 1);
  pict1.Op(0x30).Rect(RECT{1, 2, 3, 4}).End();
  EXPECT_EQ(Play(pict1), Log({"begin", "bits 0 1 8 1", "rect 0 1 2 3 4", "end"}));
}

TEST(PictWalk, UnhandledOpcodeStopsTheWalk) {
  struct Case {
    int version;
    uint16_t opcode;
  };
  for (const Case& c : {Case{2, 0x0043}, Case{2, 0x0085}, Case{2, 0x00A2}, Case{2, 0x8200}, Case{1, 0x2B}}) {
    PictBuilder pict(c.version, kFrame);
    // The rect must stay out of the log: the walk ends at the opcode instead of guessing how many
    // operand bytes to pass.
    pict.Op(c.opcode).Op(0x30).Rect(RECT{1, 2, 3, 4}).End();
    EXPECT_EQ(Play(pict), Log({"begin", "error 4 " + std::to_string(c.opcode), "end"})) << std::hex << c.opcode;
  }
}

TEST(PictWalk, PackBitsRgnReportsItselfAndDrawsWithoutTheMask) {
  PictBuilder pict(2, kFrame);
  PixelImageSpec spec;
  spec.opcode = 0x99;
  spec.pixelSize = 8;
  spec.colors = {{0, 0, 0}, {0xFFFF, 0, 0}};
  // Skipping the mask by a wrong length would shift the pixel data, which the check of the stored
  // rows would show. Code 4 is a notice here; the image is still drawn.
  spec.region = {0, 14, 0, 0, 0, 0, 0, 1, 0, 8, 0xAA, 0xBB, 0xCC, 0xDD};  // 14 bytes, skipped whole
  AppendPixelImage(pict, spec, CountedRow(8, PackLiteral({1, 0, 1, 0, 1, 0, 1, 0})));
  pict.AlignEven().End();
  EXPECT_EQ(Play(pict), Log({"begin", "error 4 153", "bits 0 8 8 1", "end"}));
  EXPECT_EQ(LastBits().rows, std::vector<uint8_t>({1, 0, 1, 0, 1, 0, 1, 0}));
}

// Opcodes with no expected line, such as the region and the comments, must still be passed by
// their exact length, or the walk could lose the opcodes behind them and log an error.
TEST(PictWalk, ShapesPensAndColoursReachTheirProcedures) {
  PictBuilder pict(2, kFrame);
  pict.Op(0x0007).Word(3).Word(2);                        // PnSize v 3, h 2
  pict.Op(0x0008).Word(10);                               // PnMode
  pict.Op(0x0009).Bytes({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55});
  pict.Op(0x000A).Bytes({1, 2, 3, 4, 5, 6, 7, 8});
  pict.Op(0x001A).Word(0xFFFF).Word(0x8000).Word(0);      // RGBFgCol
  pict.Op(0x001B).Word(1).Word(2).Word(3);                // RGBBkCol
  pict.Op(0x000B).Word(6).Word(4);                        // OvSize v 6, h 4
  pict.Op(0x0040).Rect(RECT{1, 2, 3, 4});                 // frameRRect
  pict.Op(0x0049);                                        // paintSameRRect
  pict.Op(0x0064).Rect(RECT{5, 6, 7, 8}).Word(90).Word(-45);
  pict.Op(0x006A).Word(0).Word(30);                       // eraseSameArc
  // Shapes of different kinds share one remembered rect: here it is the arc's 5 6 7 8, not the
  // rounded rect's 1 2 3 4.
  pict.Op(0x003B);                                        // invertSameRect, the arc's rect
  pict.Op(0x0001).Word(10).Rect(RECT{10, 20, 30, 40});    // Clip
  pict.Op(0x0021).Word(5).Word(6);                        // LineFrom (0, 0) to (h 6, v 5)
  pict.Op(0x0022).Word(1).Word(2).Byte(-1).Byte(3);       // ShortLine from (h 2, v 1) by (-1, 3)
  // The pen stays where the last line ended, (2 - 1, 1 + 3) = (1, 4), so this one ends at (11, 2).
  pict.Op(0x0023).Byte(10).Byte(-2);                      // ShortLineFrom by (10, -2)
  pict.Op(0x0071).Word(14).Rect(RECT{0, 0, 9, 9}).Word(7).Word(8);
  pict.Op(0x0082).Word(12).Rect(RECT{0, 0, 9, 9}).Word(0);  // eraseRgn: skipped
  pict.Op(0x00A1).Word(100).Word(3).Bytes({1, 2, 3}).AlignEven();
  pict.Op(0x002C).Word(1).Byte(7).AlignEven();
  pict.Op(0x0004).Word(0);                                // a text face: two bytes in version 2
  pict.Op(0x00A0).Word(1).Op(0x001E).Op(0x0000).End();
  EXPECT_EQ(Play(pict), Log({"begin", "pensize 2 3", "penmode 10", "penpat aa55aa55aa55aa55", "fillpat 0102030405060708",
                             "fore 65535 32768 0", "back 1 2 3", "rrect 0 1 2 3 4 4 6", "rrect 1 1 2 3 4 4 6",
                             "arc 4 5 6 7 8 90 -45", "arc 2 5 6 7 8 0 30", "rect 3 5 6 7 8",
                             "clip 10 20 30 40 / 0 0 100 100", "moveto 0 0", "line 6 5", "moveto 2 1", "line 1 4",
                             "moveto 1 4", "line 11 2", "poly 1 1 8 7", "end"}));
}

TEST(PictWalk, ImpossibleSizesAndLengthsEndTheWalkWithCode1) {
  auto picture = [](auto append) {
    PictBuilder pict(2, kFrame);
    append(pict);
    // The good rect behind each broken opcode must not be logged: it would mean the walk had gone
    // on with an impossible size.
    pict.Op(0x0030).Rect(RECT{1, 2, 3, 4}).End();
    return pict.Data();
  };
  // Region and polygon sizes count their own word and the 8-byte rect, so 10 is the least. A
  // polygon of 0x7FFE would claim (32766 - 10) / 4 = 8189 points.
  const std::vector<std::vector<uint8_t>> cases = {
      picture([](PictBuilder& p) { p.Op(0x0001).Word(0).Rect(RECT{0, 0, 0, 0}); }),   // Clip of size 0
      picture([](PictBuilder& p) { p.Op(0x0001).Word(4).Rect(RECT{0, 0, 0, 0}); }),   // Clip of size 4
      picture([](PictBuilder& p) { p.Op(0x0080).Word(-6); }),                          // region, negative size
      picture([](PictBuilder& p) { p.Op(0x0070).Word(8).Rect(RECT{0, 0, 0, 0}); }),   // polygon below 10
      picture([](PictBuilder& p) { p.Op(0x0070).Word(0x7FFE).Rect(RECT{0, 0, 0, 0}); }),  // points missing
      picture([](PictBuilder& p) { p.Op(0x002C).Word(-2); }),                           // negative length
      picture([](PictBuilder& p) { p.Op(0x00A1).Word(0).Word(-1); }),
      picture([](PictBuilder& p) { p.Op(0x00A1).Word(0).Word(0x7000); }),              // longer than the data
      picture([](PictBuilder& p) { p.Op(0x0080).Word(0x7FFF); }),
  };
  for (size_t i = 0; i < cases.size(); i++) EXPECT_EQ(Play(cases[i]), Log({"begin", "error 1 0", "end"})) << i;
  // Operands cut by the end of the data.
  PictBuilder cut(2, kFrame);
  cut.Op(0x0C00).Word(0xFFFF).Word(0);
  EXPECT_EQ(Play(cut), Log({"begin", "error 1 0", "end"}));
}

TEST(PictWalk, PolygonWithoutItsProcedureIsSkippedBySize) {
  PictBuilder pict(2, kFrame);
  // 16 is 2 + 8 + 6, a point and a half; with no procedure to take the points, the walk passes
  // them by the size alone.
  pict.Op(0x0070).Word(16).Rect(RECT{0, 0, 0, 0}).Word(1).Word(2).Word(3);  // an odd point count
  pict.Op(0x0030).Rect(RECT{1, 2, 3, 4}).End();
  PictProcs procs = RecordingProcs();
  procs.PolyProc = nullptr;
  EXPECT_EQ(Play(pict.Data(), kFrame, procs), Log({"begin", "rect 0 1 2 3 4", "end"}));
}

TEST(PictWalk, BitsRectWithEightRowBytesEndsWithCode5) {
  PictBuilder pict(1, kFrame);
  PixelImageSpec spec;
  spec.opcode = 0x90;
  spec.pixMap = false;
  spec.rowBytes = 8;
  AppendPixelImage(pict, spec, std::vector<uint8_t>(8, 0));
  pict.End();
  EXPECT_EQ(Play(pict), Log({"begin", "error 5 0", "end"}));
}

TEST(PictWalk, AnErrorFromAProcedureClosesTheWalkAndTravelsOn) {
  PictBuilder pict(1, kFrame);
  pict.Op(0x30).Rect(RECT{1, 2, 3, 4}).End();
  PictProcs procs = RecordingProcs();
  // The closing procedure must run while the exception passes through the walk, and the exception
  // must still reach the caller.
  procs.RectProc = [](PictWalkState&, int, const RECT&) { throw 7; };
  ClearPictLog();
  EXPECT_THROW(PlayPicture(pict.Data().data(), pict.Size(), kFrame, procs), int);
  EXPECT_EQ(PictLog(), Log({"begin", "end"}));
}

// A version 2 picture with an 8-bit pixel map of mode 0x41 and a bitmap of mode 3.
std::vector<uint8_t> TwoImagePicture() {
  PictBuilder pict(2, kFrame);
  PixelImageSpec spec;
  spec.colors = {{0, 0, 0}, {0xFFFF, 0, 0}};
  spec.mode = 0x41;
  spec.dest = RECT{5, 6, 13, 7};
  AppendPixelImage(pict, spec, CountedRow(8, PackLiteral(std::vector<uint8_t>(8, 1))));
  pict.AlignEven();
  PixelImageSpec bitmap;
  bitmap.opcode = 0x90;
  bitmap.pixMap = false;
  bitmap.rowBytes = 1;
  bitmap.mode = 3;
  AppendPixelImage(pict, bitmap, {0xFF});
  pict.AlignEven().End();
  return pict.Data();
}

TEST(PictWalk, SetModeWritesIntoPixelMapsOnly) {
  std::vector<uint8_t> data = TwoImagePicture();
  // Writes into the caller's bytes, so the next walk sees mode 64 + 36 = 100 with no state passed
  // to it.
  SetPictBitsMode(data.data(), static_cast<int32_t>(data.size()), 36);
  // (0x41 & 0x40) | 36 in the pixel map; the bitmap keeps 3.
  EXPECT_EQ(Play(data), Log({"begin", "bits 100 8 8 1", "bits 3 1 8 1", "end"}));
}

TEST(PictWalk, PictureModeReplacesEveryModeWithoutWritingIt) {
  std::vector<uint8_t> data = TwoImagePicture();
  const std::vector<uint8_t> before = data;
  PictWalkState walk;
  // An override replaces the whole mode, without the 0x40 bit that writing into the data keeps.
  walk.pictureMode = 36;
  ClearPictLog();
  PlayPicture(data.data(), static_cast<int32_t>(data.size()), kFrame, RecordingProcs(), walk);
  EXPECT_EQ(PictLog(), Log({"begin", "bits 36 8 8 1", "bits 36 1 8 1", "end"}));
  EXPECT_EQ(data, before);
  EXPECT_EQ(Play(data), Log({"begin", "bits 65 8 8 1", "bits 3 1 8 1", "end"})) << "the next walk has its own mode";
}

// A walk begun inside a procedure of another (an inspection, a nested drawing) keeps its mapping
// and mode to itself: the outer walk's next shape and image are still mapped and moded as its own.
TEST(PictWalk, AWalkInsideAProcedureLeavesTheOuterWalkItsState) {
  static std::vector<uint8_t> inner;
  // 100 × 100 at (5, 5) onto 10 × 10 turns the rect into 0, 0, 1, 1.
  inner = PictBuilder(2, RECT{5, 5, 105, 105}).Op(0x30).Rect(RECT{5, 5, 15, 15}).End().Data();
  PictBuilder outer(2, kFrame);
  outer.Op(0x30).Rect(RECT{10, 10, 20, 20}).Op(0x30).Rect(RECT{30, 30, 40, 40});
  std::vector<uint8_t> data = outer.End().Data();
  PictProcs procs = RecordingProcs();
  procs.RectProc = [](PictWalkState& walk, int, const RECT& r) {
    PictLog().push_back("rect " + std::to_string(r.left) + " " + std::to_string(r.top) + " mode " +
                        std::to_string(walk.pictureMode));
    PictWalkState nested;
    nested.pictureMode = 3;
    PlayPicture(inner.data(), static_cast<int32_t>(inner.size()), RECT{0, 0, 10, 10}, RecordingProcs(), nested);
  };
  PictWalkState walk;
  walk.pictureMode = 36;
  ClearPictLog();
  // The outer scale is 2, so 30 becomes 60. Had the nested walk left its scale of a tenth or its
  // mode 3 behind, the second rect would show it.
  PlayPicture(data.data(), static_cast<int32_t>(data.size()), RECT{0, 0, 200, 200}, procs, walk);
  EXPECT_EQ(PictLog(), Log({"begin", "rect 20 20 mode 36", "begin", "rect 0 0 0 1 1", "end", "rect 60 60 mode 36",
                            "begin", "rect 0 0 0 1 1", "end", "end"}));
}

TEST(PictWalk, InspectionTablesFindDepthRectAndMode) {
  std::vector<uint8_t> data = TwoImagePicture();
  const int32_t size = static_cast<int32_t>(data.size());
  EXPECT_EQ(GetPictDepth(data.data(), size), 8);
  RECT rect{};
  ASSERT_TRUE(GetPictBitsRect(data.data(), size, &rect));
  EXPECT_EQ(rect.left, 0);  // the last image's (the bitmap's) destination rect
  EXPECT_EQ(rect.right, 8);
  EXPECT_EQ(GetPictBitsMode(data.data(), size), 3);

  std::vector<uint8_t> vector = PictBuilder(1, kFrame).Op(0x30).Rect(RECT{1, 2, 3, 4}).End().Data();
  EXPECT_EQ(GetPictDepth(vector.data(), static_cast<int32_t>(vector.size())), 0);
  EXPECT_FALSE(GetPictBitsRect(vector.data(), static_cast<int32_t>(vector.size()), &rect));
  EXPECT_EQ(GetPictBitsMode(vector.data(), static_cast<int32_t>(vector.size())), -1);
}

TEST(PictWalk, DepthCounts32BitWithThreeComponentsAs24) {
  for (int components : {3, 4}) {
    PictBuilder pict(2, RECT{0, 0, 2, 1});
    PixelImageSpec spec;
    spec.opcode = 0x9A;
    spec.rowBytes = 8;
    spec.bounds = spec.dest = RECT{0, 0, 2, 1};
    // Pack type 1 stores pixels as they are: two of 4 bytes fill the 8-byte row with no count
    // before it. Both cases hold the same data, so the component count alone decides.
    spec.packType = 1;
    spec.pixelSize = 32;
    spec.componentCount = components;
    AppendPixelImage(pict, spec, std::vector<uint8_t>(8, 0x7F));
    pict.AlignEven().End();
    EXPECT_EQ(GetPictDepth(pict.Data().data(), pict.Size()), components == 3 ? 24 : 32);
  }
}

}  // namespace
