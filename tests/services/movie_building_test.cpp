// Building movies through the methods of obj-movie over the stand-in of QuickTime's building
// routines: the calls each method makes (read back from the stand-in's log), the atoms it leaves
// (read back from the stand-in's dump), its errors, and image descriptions put in big-endian order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/error_codes.h"
#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/persist.h"
#include "kernel/pin_table.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "services/movie.h"
#include "services/movie_editing.h"
#include "services/movie_images.h"
#include "services/movie_methods.h"
#include "services/movie_sprites.h"
#include "tests/support/bytes.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/quicktime_building.h"
#include "tests/support/scratch_folder.h"

namespace {

class TestMovie : public ObjMovie {};

class BuildingMethods : public Module {
 public:
  BuildingMethods() : Module("Test/Movie building") {}
  // Both sets of methods go on the class, since the first test sends playback methods such as
  // start as well as the building ones.
  void Define(Value cls) {
    DefineMovieMethods(*this, cls);
    DefineMovieBuildingMethods(*this, cls);
  }
};

class MovieBuildingTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    ASSERT_TRUE(LoadBuildingStandIn());
    // Starts with no routine set to fail, whatever ran before.
    FailStandIn(nullptr, 0);
    cls_ = DefineClass("t-movie", CreatePeer<TestMovie>, GetSymbolValue(InternSymbol("obj-kernel-class")));
    pinnedClass_.Set(cls_);
    methods_.Define(cls_);
  }
  void TearDown() override {
    pinnedClass_.Set(NIL);
    // Tests set failures and clear them as they go; this clears one that a test left set when it
    // ended early.
    FailStandIn(nullptr, 0);
    ClearBuildingStandIn();
    KernelTest::TearDown();
  }

  // A view object whose peer holds the movie (none for null), not opened.
  Value View(QTMovie movie) {
    Value object = MakeInstance(cls_);
    // Sent before the peer is used: the next line writes the movie straight into it, without
    // opening a file.
    Send(object, InternSymbol("link-object"), END);
    Peer(object)->movie = movie;
    return object;
  }
  // The cast is not checked, so it holds only for views of the class made in SetUp. The peer is
  // looked up anew at each use.
  static ObjMovie* Peer(Value view) { return static_cast<ObjMovie*>(PeerOfValue(view)); }

  template <typename... Args>
  static Value Call(Value view, const char* method, Args... args) {
    return Send(view, InternSymbol(method), args..., END);
  }
  // Runs the call and hands back the error it raised, with its culprit; the value of the call is
  // lost. A code of 0 means that nothing was raised.
  template <typename... Args>
  static ErrorRecord ErrorOf(Value view, const char* method, Args... args) {
    return QuietErrorOf([&] { Call(view, method, args...); });
  }
  static Value Str(const char* text) { return NewStringCopy(text); }
  static Value Int(int32_t n) { return LongToValue(n); }
  // Reading also empties the log, so each expectation sees just the calls made since the log was
  // last taken or cleared.
  static std::string TakeLog() {
    std::string log = StandInLog();
    ClearStandInLog();
    return log;
  }

  // The fixture lies where the collector does not look: the pin keeps the class in place.
  Value cls_ = NIL;
  ValuePin pinnedClass_;
  BuildingMethods methods_;
};

TEST_F(MovieBuildingTest, EditingMethodsPassTheirArgumentsAsQuickTimeTakesThem) {
  TopLevelScope top;
  ScratchFolder scratch;
  Value view = View(StandInMovie(600));
  const QTRect box = {0, 0, 120, 160};
  // The view gets a controller as well as a movie, so that create-movie-file has both to get rid
  // of.
  Peer(view)->controller = QuickTime.NewMovieController(Peer(view)->movie, &box, 0);
  ClearStandInLog();
  Value reference = Call(view, "create-movie-file", Str(scratch.File("clip.mov").c_str()), Str("KVRL"), Int(3));
  EXPECT_EQ(ValueToLong(reference), 1);
  const std::string created = TakeLog();
  // The controller is closed before the movie it plays is disposed of, and both are gone before
  // the new file is made.
  EXPECT_EQ(created.substr(0, created.find("CreateMovieFile")), "CloseComponent\nDisposeMovie\nSetPort\n");
  EXPECT_NE(created.find("\"clip.mov\" 'KVRL' -2 3\n"), std::string::npos) << created;
  EXPECT_NE(Peer(view)->movie, nullptr);
  EXPECT_EQ(Peer(view)->controller, nullptr);
  // Without a controller the playback methods and the idle call reach no QuickTime routine (the
  // stand-in would log the controller's and the movie's routines).
  EXPECT_EQ(ErrorOf(view, "start").code, kErrQuickTime);
  EXPECT_EQ(Call(view, "done?"), T);
  Call(view, "set-controller?", T);
  // Called directly on the peer. After set-controller? the view wants a controller but still has
  // none, and the idle call must cope with that.
  Peer(view)->DoIdle();
  EXPECT_EQ(TakeLog(), "");

  Call(view, "add-movie-resource", reference, Int(128), Str("clip"));
  // The reference from create-movie-file, the resource id, then the name with its length: 4 for
  // "clip".
  EXPECT_EQ(TakeLog(), "AddMovieResource 1 128 4 \"clip\"\n");
  Value track = Call(view, "new-movie-track", Int(320), Int(240), Int(0));
  Call(view, "new-track-media", track, Str("vide"), Int(600));
  // Width and height go over as 16.16 fixed point: 320 is 0x140, so it arrives as 0x01400000, and
  // 240 as 0x00F00000.
  EXPECT_EQ(TakeLog(), "NewMovieTrack 0x01400000 0x00F00000 0\nNewTrackMedia 'vide' 600\n");
  Call(view, "set-movie-selection", Int(1500), Int(500));
  Call(view, "insert-movie-segment", View(StandInMovie(1000)), Int(1000), Int(500), Int(2000));
  // Times come in as milliseconds and go out in the time scale of the movie they belong to. The
  // view's movie has 600 units a second, so 1500 becomes 900 and 500 becomes 300. The source movie
  // has 1000, so its start and length stay 1000 and 500, while the insertion point 2000 falls in
  // the view's movie and becomes 1200.
  EXPECT_EQ(TakeLog(), "SetMovieSelection 900 300\nInsertMovieSegment 1000 500 1200\n");
}

TEST_F(MovieBuildingTest, FailingRoutinesRaiseError62WithTheirCode) {
  TopLevelScope top;
  ScratchFolder scratch;
  Value view = View(StandInMovie(600)), other = View(StandInMovie(600));
  Value path = Str(scratch.File("flat.mov").c_str());
  // Track, media and container are made while nothing is set to fail, so each case below meets
  // only its own failure.
  Value track = Call(view, "new-movie-track", Int(1), Int(1), Int(0));
  Value media = Call(view, "new-track-media", track, Str("sprt"), Int(600));
  Value container = Call(view, "qt-new-atom-container");
  struct Case {
    const char* routine;
    int16_t code;
    std::function<void()> call;
  } cases[] = {
      {"FlattenMovie", -34,
       [&] { Call(view, "flatten-movie", Int(0), path, Str("KVRL"), Int(0), Int(128), Str("f")); }},
      {"NewMovieTrack", -34, [&] { Call(view, "new-movie-track", Int(1), Int(1), Int(0)); }},
      {"NewTrackMedia", -108, [&] { Call(view, "new-track-media", track, Str("vide"), Int(600)); }},
      {"AddMovieResource", -108, [&] { Call(view, "add-movie-resource", Int(1), Int(128), Str("r")); }},
      {"BeginMediaEdits", -108, [&] { Call(view, "begin-media-edits", media); }},
      {"EndMediaEdits", -108, [&] { Call(view, "end-media-edits", media); }},
      {"InsertMediaIntoTrack", -108,
       [&] { Call(view, "insert-media-into-track", track, Int(0), Int(0), Int(600), Int(0x10000)); }},
      {"SetMovieSelection", -108, [&] { Call(view, "set-movie-selection", Int(0), Int(10)); }},
      {"AddMovieSelection", -108, [&] { Call(view, "add-movie-selection", other); }},
      {"QTNewAtomContainer", -108, [&] { Call(view, "qt-new-atom-container"); }},
      {"QTDisposeAtomContainer", -108, [&] { Call(view, "qt-dispose-atom-container", container); }},
      {"CreateMovieFile", -108, [&] { Call(view, "create-movie-file", path, Str("KVRL"), Int(0)); }},
  };
  // The order matters at the end: create-movie-file leaves the view without a movie when it fails,
  // and earlier cases need that movie, so it stays last.
  for (const Case& c : cases) {
    FailStandIn(c.routine, c.code);
    ErrorRecord error = QuietErrorOf(c.call);
    // These methods raise kErrQuickTime for every code. Even -34, which MovieErrorToKernelError
    // turns into kernel error 46, arrives unmapped, with the raw number as the culprit.
    EXPECT_EQ(error.code, kErrQuickTime) << c.routine;
    EXPECT_EQ(error.culprit, MakeFixnum(c.code)) << c.routine;
    FailStandIn(nullptr, 0);
  }
  // A failed create-movie-file leaves the view without a movie: the editing methods say so.
  EXPECT_EQ(ErrorOf(view, "set-movie-selection", Int(0), Int(1)).code, kErrQuickTime);

  Value fresh = Call(other, "qt-new-atom-container");
  FailStandIn("QTRemoveChildren", -2020);
  // Unlike the methods above, this one answers the code as its value and raises nothing.
  EXPECT_EQ(Call(other, "qt-remove-children", fresh, Int(0)), MakeFixnum(-2020));
}

// The other view of add-movie-selection and insert-movie-segment must be a movie view with a
// movie; a disposed container is no container any more.
TEST_F(MovieBuildingTest, OtherViewsAndDisposedContainersAreChecked) {
  TopLevelScope top;
  Value view = View(StandInMovie(600)), empty = View(nullptr);
  Value plain = MakeInstance(GetSymbolValue(InternSymbol("obj-kernel-class")));
  // Neither a number nor an object of another class is a movie view. Both are bad arguments,
  // whereas a real movie view without a movie gives kErrQuickTime and names that view.
  for (Value other : {MakeFixnum(5), plain}) {
    EXPECT_EQ(ErrorOf(view, "add-movie-selection", other).code, kErrBadArgument);
    EXPECT_EQ(ErrorOf(view, "insert-movie-segment", other, Int(0), Int(1), Int(0)).code, kErrBadArgument);
  }
  ErrorRecord noMovie = ErrorOf(view, "add-movie-selection", empty);
  EXPECT_EQ(noMovie.code, kErrQuickTime);
  EXPECT_EQ(noMovie.culprit, empty);
  EXPECT_EQ(ErrorOf(view, "insert-movie-segment", empty, Int(0), Int(1), Int(0)).code, kErrQuickTime);

  const int32_t handles = StandInLive(kLiveHandles);
  Value container = Call(view, "qt-new-atom-container");
  Call(view, "qt-dispose-atom-container", container);
  // Disposing really frees the container's handle: the count is back where it was before the
  // container was made.
  EXPECT_EQ(StandInLive(kLiveHandles), handles);
  ClearStandInLog();
  EXPECT_EQ(ErrorOf(view, "qt-dispose-atom-container", container).code, kErrBadArgument);
  EXPECT_EQ(ErrorOf(view, "qt-remove-children", container, Int(0)).code, kErrBadArgument);
  EXPECT_EQ(ErrorOf(view, "set-sprite-visible", container, T).code, kErrBadArgument);
  // The empty log shows that the disposed container is refused before any QuickTime routine is
  // handed it.
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(MovieBuildingTest, QuickTimeResultsMapToKernelErrors) {
  // Several codes share one kernel error, as -35, -44 and -46 all give 45, and -39 raises nothing,
  // just like 0.
  struct Case {
    int16_t code;
    int32_t kernelError;  // 0: none
  } cases[] = {{0, 0},    {-39, 0},  {-47, 38}, {-49, 38}, {-48, 33}, {-35, 45},
               {-44, 45}, {-46, 45}, {-43, 31}, {-33, 46}, {-34, 46}, {-108, 36}};
  for (const Case& c : cases) {
    ErrorRecord error = QuietErrorOf([&] { MovieErrorToKernelError(c.code); });
    EXPECT_EQ(error.code, c.kernelError) << c.code;
  }
  // Because codes share errors, the culprit keeps the original number.
  EXPECT_EQ(QuietErrorOf([] { MovieErrorToKernelError(-108); }).culprit, MakeFixnum(-108));
}

// --- image descriptions ---

struct Field {
  // offset counts from the start of the description. width is 4 or 2; Put writes any width other
  // than 4 as two bytes.
  int32_t offset, width;
  uint32_t value;
};

// The description's bytes in the machine's order and in big-endian order.
struct Description {
  // The same fields are written to both, so big is what swapping native must give. native is
  // little-endian, the order of the machines this runs on.
  ByteWriter native, big;
  // Both start as zeros of the same size, so a byte that no field covers must still be zero after
  // the swap.
  explicit Description(size_t size) : native(std::string(size, '\0')), big(std::string(size, '\0')) {}
  void Put(const Field& f) {
    if (f.width == 4) {
      native.PutLittle32(f.offset, f.value);
      big.PutBig32(f.offset, f.value);
    } else {
      native.PutLittle16(f.offset, f.value);
      big.PutBig16(f.offset, f.value);
    }
  }
  // Bytes the same in either order.
  void PutText(size_t at, const std::string& text) {
    native.PutBytes(at, text);
    big.PutBytes(at, text);
  }
  // The name starts with its length byte at 50 and has room up to 81; the next field stands at 82.
  void Name(const char* text) { PutText(50, text); }
  // Swaps a copy, so the description itself stays as it was put. The size passed is the real
  // number of bytes, which is the limit SwapImageDescription has to keep.
  std::string Swapped() const {
    std::string bytes = native.Data();
    SwapImageDescription(reinterpret_cast<uint8_t*>(&bytes[0]), static_cast<int32_t>(bytes.size()));
    return bytes;
  }
};

// The bytes within each value differ, so a field left alone or swapped in the wrong width cannot
// look right by chance. Bytes 50 to 81 are left to the name, and the table id at 84 is for each
// test to set.
const Field kFields[] = {{0, 4, 0x01020304},  {4, 4, 0x726C6520}, {8, 4, 0x05060708},  {12, 2, 0x090A},
                         {14, 2, 0x0B0C},      {16, 2, 0x0D0E},     {18, 2, 0x0F10},      {20, 4, 0x11121314},
                         {24, 4, 0x15161718},  {28, 4, 0x191A1B1C}, {32, 2, 0x1D1E},      {34, 2, 0x1F20},
                         {36, 4, 0x21222324},  {40, 4, 0x25262728}, {44, 4, 0x292A2B2C},  {48, 2, 0x2D2E},
                         {82, 2, 0x2F30}};

TEST(SwapImageDescription, EveryFieldInBigEndianOrderTheNameUntouched) {
  Description alone(kImageDescriptionSize);
  for (const Field& f : kFields) alone.Put(f);
  alone.Name("\x05Hello\xFF");
  // Zero says that a table follows, but this description ends right after the field.
  alone.Put({84, 2, 0});
  std::string expected = alone.big.Data();
  expected[84] = expected[85] = '\xFF';  // no table follows: id -1
  EXPECT_EQ(alone.Swapped(), expected);

  // The table takes 8 bytes for its head and 8 for each of two entries, 110 bytes in all.
  Description table(kImageDescriptionSize + 8 + 2 * 8);
  for (const Field& f : kFields) table.Put(f);
  table.Name("\x03rle");
  // The 1 at byte 92 is the index of the last entry, so there are two, at 94 and at 102, each of
  // four 16-bit words.
  for (const Field& f : std::vector<Field>{{84, 2, 0}, {86, 4, 0x31323334}, {90, 2, 0x3536}, {92, 2, 1},
                                           {94, 2, 0x3738}, {96, 2, 0x393A}, {98, 2, 0x3B3C}, {100, 2, 0x3D3E},
                                           {102, 2, 0x4142}, {104, 2, 0x4344}, {106, 2, 0x4546}, {108, 2, 0x4748}})
    table.Put(f);
  EXPECT_EQ(table.Swapped(), table.big.Data());

  Description identified(kImageDescriptionSize + 16);  // a table id of its own: nothing after byte 86 is touched
  for (const Field& f : kFields) identified.Put(f);
  identified.Put({84, 2, 8});
  identified.Put({92, 2, 5});
  identified.PutText(86, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(identified.Swapped(), identified.big.Data());
}

// The table's size announces more entries than the bytes hold, or the bytes end inside the
// description: only what lies wholly within is swapped.
TEST(SwapImageDescription, BoundedByTheBytesItIsGiven) {
  // Room for the table's head, one whole entry at 94 to 101, and the first five bytes of a second,
  // 107 bytes in all. The count of 0x7FFF promises 32768 entries.
  Description cut(kImageDescriptionSize + 8 + 8 + 5);
  for (const Field& f : kFields) cut.Put(f);
  for (const Field& f : std::vector<Field>{{84, 2, 0}, {86, 4, 0x31323334}, {90, 2, 0x3536}, {92, 2, 0x7FFF},
                                           {94, 2, 0x3738}, {96, 2, 0x393A}, {98, 2, 0x3B3C}, {100, 2, 0x3D3E}})
    cut.Put(f);
  // The same in both orders: the broken entry must come out just as it went in.
  cut.PutText(102, "VWXYZ");
  EXPECT_EQ(cut.Swapped(), cut.big.Data());

  // At 41 bytes the field at 36 still fits, ending at byte 40, but the one at 40 has only its
  // first byte. That byte, the x, must stay as it is.
  Description shortOne(41);
  for (const Field& f : kFields)
    if (f.offset + f.width <= 41) shortOne.Put(f);
  shortOne.PutText(40, "x");
  EXPECT_EQ(shortOne.Swapped(), shortOne.big.Data());
}

// --- images ---

// A picture of frame (top 5, left 10, bottom 25, right 40): size word, frame, version 1, end.
std::string Picture() { return std::string("\x00\x20\x00\x05\x00\x0A\x00\x19\x00\x28\x11\x01\xFF", 13); }

// Wraps a copy of the bytes in a new handle of the kernel heap and gives it the pointer type for
// handles, the form in which add-image-to-container takes a picture.
Value PictureValue(const std::string& bytes) {
  Handle h = NewHandle(static_cast<int32_t>(bytes.size()));
  memcpy(HLock(h), bytes.data(), bytes.size());
  HUnlock(h);
  return PointerTypeAt(kHandleType).NewHandlePointer(h);
}

std::string Hex(const std::string& bytes) {
  std::string text;
  char digits[3];
  for (char c : bytes) {
    // Without the cast a signed char would widen: 0x85 would print as ffffff85, of which the
    // three-byte buffer keeps only ff.
    snprintf(digits, sizeof digits, "%02x", static_cast<uint8_t>(c));
    text += digits;
  }
  return text;
}

// The big-endian description the stand-in's compressor gives for a 30 × 20 world.
std::string ExpectedDescription() {
  // Fields not put below are expected to be zero.
  ByteWriter d(std::string(kImageDescriptionSize, '\0'));
  d.PutBig32(0, 86).PutBytes(4, "rle ").PutBig16(14, 1).PutBytes(20, "kvrt").PutBig32(28, 1024);
  // 30 and 20 are the world's width and height. 72 << 16 is 72 in 16.16 fixed point.
  d.PutBig16(32, 30).PutBig16(34, 20).PutBig32(36, 72 << 16).PutBig32(40, 72 << 16).PutBig16(48, 1);
  // The 0xFFFF at 84 is the id -1, which says that no colour table follows.
  d.PutBytes(50, ByteWriter().PString("rle").Data()).PutBig16(82, 16).PutBig16(84, 0xFFFF);
  return d.Data();
}

// The start of each recompression as the log shows it. The picture's frame is moved to the origin:
// from 5 to 25 it is 20 high and from 10 to 40 it is 30 wide, so the world is (0 0 20 30).
constexpr char kRecompression[] =
    "QTNewGWorld 16 (0 0 20 30) 4096\nLockPixels\nSetGWorld world\nClipRect (0 0 20 30)\nPaintRect (0 0 20 30)\n"
    "CompressSequenceBegin (0 0 20 30) 16 'rle ' 1024 1024 2 0\n";
// These lines appear only with a key colour. The world as first painted is compressed as a frame
// of its own, then filled with the key colour, here (65535 0 0) as FFFF 0000 0000, and the
// foreground is set back before the picture is drawn.
constexpr char kKeyPainting[] =
    "CompressSequenceFrame (0 0 20 30) 4\nRGBBackColor 0000 0000 0000\nRGBForeColor FFFF 0000 0000\n"
    "PaintRect (0 0 20 30)\nRGBForeColor 0000 0000 0000\n";
// StdBits is logged inside DrawPicture: drawing the picture calls the bits procedure.
constexpr char kDrawing[] = "DrawPicture (0 0 20 30)\nStdBits (0 0 20 30) mode 0x0\n";
// The screen becomes the current port again before the world is disposed of, so the port never
// points at a world that is gone.
constexpr char kEnd[] = "CDSequenceEnd\nSetGWorld screen\nDisposeGWorld world\n";

TEST_F(MovieBuildingTest, PicturesBecomeImageAtomsUnderTheDefaultImageTable) {
  TopLevelScope top;
  Value view = View(nullptr);
  Value sample = Call(view, "qt-new-atom-container");
  const int32_t handles = StandInLive(kLiveHandles);
  ClearStandInLog();
  Call(view, "add-image-to-container", sample, PictureValue(Picture()), NIL, Int(1), ReadForm("(10 . 20)"), Str("a"));
  // The sizes follow from the data: imda holds the 86 bytes of the description and 8 of the
  // compressed frame, 94 together; imrg holds two 32-bit numbers; the name "a" is one byte with
  // neither length nor null.
  EXPECT_EQ(TakeLog(), std::string(kRecompression) + kDrawing + "CompressSequenceFrame (0 0 20 30) 0\n" + kEnd +
                           "QTInsertChild 'dflt' 1 0\nQTInsertChild 'imct' 1 0\nQTInsertChild 'imag' 1 0\n"
                           "QTInsertChild 'imda' 1 94\nQTInsertChild 'imrg' 1 8\nQTInsertChild 'name' 1 1\n");
  const std::string dump = AtomDump(ContainerOf(sample));
  // The frame data starts right behind the description, and its fourth byte repeats the flag the
  // frame was compressed with: 00 here, 04 for the image with a key colour below.
  const std::string imda = "'imda' 1 [" + Hex(ExpectedDescription()) + "726c6500";
  EXPECT_EQ(dump.substr(0, 36), "'dflt' 1 { 'imct' 1 { 'imag' 1 { 'im") << dump;
  EXPECT_NE(dump.find(imda), std::string::npos) << dump;
  // The point (10 . 20) is stored second number first, both in 16.16 fixed point: 20 as 00140000,
  // then 10 as 000a0000.
  EXPECT_NE(dump.find("] 'imrg' 1 [001400000" "00a0000] 'name' 1 [61] } } }"), std::string::npos) << dump;
  EXPECT_EQ(StandInLive(kLiveHandles), handles);
  EXPECT_EQ(StandInLive(kLiveWorlds), 0);
  EXPECT_EQ(StandInLive(kLivePointers), 0);

  // With a key colour: a first frame of the painted world, both with flag 4; the second image
  // joins the same tables, its empty name an empty atom.
  Call(view, "add-image-to-container", sample, PictureValue(Picture()), ReadForm("(65535 0 0)"), Int(2),
       ReadForm("(0 . 0)"), Str(""));
  EXPECT_EQ(TakeLog(), std::string(kRecompression) + kKeyPainting + kDrawing + "CompressSequenceFrame (0 0 20 30) 4\n" +
                           kEnd + "QTInsertChild 'imag' 2 0\nQTInsertChild 'imda' 1 94\nQTInsertChild 'imrg' 1 8\n"
                           "QTInsertChild 'name' 1 0\n");
  const std::string both = AtomDump(ContainerOf(sample));
  // The search starts at 1 to pass over the table at the very beginning, so finding nothing means
  // there is still just one.
  EXPECT_EQ(both.find("'dflt'", 1), std::string::npos) << both;
  EXPECT_NE(both.find("'imag' 2 { 'imda' 1 [" + Hex(ExpectedDescription()) + "726c6504"), std::string::npos) << both;
  EXPECT_NE(both.find("'imrg' 1 [0000000000000000] 'name' 1 [] } } }"), std::string::npos) << both;
}

TEST_F(MovieBuildingTest, FailedRecompressionsAndShortPicturesLeaveNothingBehind) {
  TopLevelScope top;
  Value view = View(nullptr);
  Value sample = Call(view, "qt-new-atom-container");
  const int32_t handles = StandInLive(kLiveHandles);
  ClearStandInLog();
  // Nine bytes are one short of the size word and the frame, so the picture is refused before any
  // routine is called.
  ErrorRecord tooShort = ErrorOf(view, "add-image-to-container", sample, PictureValue(Picture().substr(0, 9)), NIL,
                                 Int(1), ReadForm("(0 . 0)"), Str("a"));
  EXPECT_EQ(tooShort.code, kErrNotAnImage);
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(ErrorOf(view, "add-image-to-container", sample, Int(3), NIL, Int(1), ReadForm("(0 . 0)"), Str("a")).code,
            kErrBadArgument);

  // The failures fall at different stages, from making the world to inserting the first atom, so
  // each leaves different things to be released. The key colour in the call adds the extra first
  // frame to the path.
  for (const char* routine :
       {"CompressSequenceBegin", "QTNewGWorld", "CompressSequenceFrame", "NewPtr", "QTInsertChild"}) {
    FailStandIn(routine, -8961);
    ErrorRecord failed = ErrorOf(view, "add-image-to-container", sample, PictureValue(Picture()), ReadForm("(0 0 0)"),
                                 Int(1), ReadForm("(0 . 0)"), Str("a"));
    FailStandIn(nullptr, 0);
    EXPECT_EQ(failed.code, kErrQuickTime) << routine;
    EXPECT_EQ(failed.culprit, MakeFixnum(-8961)) << routine;
    const std::string log = TakeLog();
    // Looks at the last port set, 17 characters with the line's end: after every failure it must
    // be the screen.
    EXPECT_EQ(log.substr(log.rfind("SetGWorld "), 17), "SetGWorld screen\n") << routine << log;
    EXPECT_EQ(StandInLive(kLiveHandles), handles) << routine;
    EXPECT_EQ(StandInLive(kLiveWorlds), 0) << routine;
    EXPECT_EQ(StandInLive(kLivePointers), 0) << routine;
    EXPECT_EQ(StandInLive(kLiveSequences), 0) << routine;
  }
  // Not even the failure of an insertion leaves a part of the image tables in the sample.
  EXPECT_EQ(AtomDump(ContainerOf(sample)), "");

  // A throw out of the bits procedure waits until DrawPicture has returned, then leaves the
  // recompression as any failure does.
  QuickTime.StdBits = [](const void*, const QTRect*, const QTRect*, int16_t, void*) {
    RaiseError(kErrBadArgument, MakeFixnum(77));
  };
  ErrorRecord thrown = ErrorOf(view, "add-image-to-container", sample, PictureValue(Picture()), NIL, Int(1),
                               ReadForm("(0 . 0)"), Str("a"));
  EXPECT_EQ(thrown.code, kErrBadArgument);
  EXPECT_EQ(thrown.culprit, MakeFixnum(77));
  const std::string log = TakeLog();
  // No frame is compressed after the interrupted drawing, and the clean-up runs in its usual
  // order.
  EXPECT_EQ(log.substr(log.find("DrawPicture")),
            "DrawPicture (0 0 20 30)\nCDSequenceEnd\nSetGWorld screen\nDisposeGWorld world\n");
  EXPECT_EQ(StandInLive(kLiveHandles), handles);
  EXPECT_EQ(StandInLive(kLiveWorlds), 0);
  EXPECT_EQ(StandInLive(kLivePointers), 0);
  EXPECT_EQ(AtomDump(ContainerOf(sample)), "");
}

// --- sprites ---

TEST_F(MovieBuildingTest, SpritePropertiesAreBigEndianAtomsReplacedInPlace) {
  TopLevelScope top;
  Value view = View(nullptr);
  Value sprite = Call(view, "qt-new-atom-container");
  // Nine big-endian 32-bit numbers. The first two rows are those of the identity; the last holds 7
  // and then 5 from the location (5 . 7) in 16.16 fixed point, and 40000000, which is 1 in the
  // 2.30 format of that column.
  const std::string matrix = "[00010000000000000000000000000000000100000000000000070000000500004" "0000000]";
  EXPECT_EQ(Call(view, "set-sprite-location", sprite, ReadForm("(5 . 7)")), MakeFixnum(0));
  // Set twice on purpose: the dump below must still show one atom of type 1, so the second call
  // replaced the first value.
  EXPECT_EQ(Call(view, "set-sprite-location", sprite, ReadForm("(5 . 7)")), MakeFixnum(0));
  EXPECT_EQ(AtomDump(ContainerOf(sprite)), "1 1 " + matrix);
  Call(view, "set-sprite-visible", sprite, T);
  Call(view, "set-sprite-layer", sprite, Int(-3));
  Call(view, "set-sprite-image-index", sprite, Int(2));
  Call(view, "set-sprite-visible", sprite, NIL);
  // Visible was set first to T and later to NIL, and its atom 4 kept its place ahead of 5 and 100
  // while its value became 0000. The layer -3 is the 16-bit fffd.
  EXPECT_EQ(AtomDump(ContainerOf(sprite)), "1 1 " + matrix + " 4 1 [0000] 5 1 [fffd] 100 1 [0002]");

  Value sample = Call(view, "qt-new-atom-container");
  Call(view, "add-sprite-to-sample", sample, sprite, Int(3));
  EXPECT_EQ(AtomDump(ContainerOf(sample)), "'sprt' 3 { 1 1 " + matrix + " 4 1 [0000] 5 1 [fffd] 100 1 [0002] }");
  ErrorRecord again = ErrorOf(view, "add-sprite-to-sample", sample, sprite, Int(3));
  EXPECT_EQ(again.code, kErrInputOutput);
  EXPECT_EQ(again.culprit, MakeFixnum(-50));
  FailStandIn("QTInsertChildren", -43);
  // Uses the free id 4, so the error can come only from the routine set to fail.
  EXPECT_EQ(ErrorOf(view, "add-sprite-to-sample", sample, sprite, Int(4)).code, kErrFileNotFound);
  FailStandIn(nullptr, 0);

  // A failing insertion empties the sprite and answers the error.
  Value other = Call(view, "qt-new-atom-container");
  Call(view, "set-sprite-layer", other, Int(1));
  FailStandIn("QTInsertChild", -108);
  // The property setters answer the code as their value, while add-sprite-to-sample above raises a
  // mapped error.
  EXPECT_EQ(Call(view, "set-sprite-visible", other, T), MakeFixnum(-108));
  FailStandIn(nullptr, 0);
  EXPECT_EQ(AtomDump(ContainerOf(other)), "");
}

TEST_F(MovieBuildingTest, SamplesJoinTheMediaWithAZeroDescription) {
  TopLevelScope top;
  Value view = View(StandInMovie(600));
  Value media =
      Call(view, "new-track-media", Call(view, "new-movie-track", Int(1), Int(1), Int(0)), Str("sprt"), Int(600));
  Value sample = Call(view, "qt-new-atom-container"), sprite = Call(view, "qt-new-atom-container");
  Call(view, "set-sprite-layer", sprite, Int(1));
  Call(view, "add-sprite-to-sample", sample, sprite, Int(1));
  // Counted after the containers are made, so what the calls below allocate for themselves must be
  // gone again to match.
  const int32_t handles = StandInLive(kLiveHandles);
  const std::string size = std::to_string(QuickTime.GetHandleSize(ContainerOf(sample)));
  ClearStandInLog();
  Call(view, "add-sprite-sample-to-media", media, sample, Int(60), T);
  Call(view, "add-sprite-sample-to-media", media, sample, Int(30), NIL);
  // The last number follows the last argument: T gives 0 and NIL gives 1. The sample goes in
  // whole, from offset 0, with a description of 28 zero bytes.
  EXPECT_EQ(TakeLog(), "AddMediaSample 0 " + size + " (whole) 60 description 28 zero 1 0\nAddMediaSample 0 " + size +
                           " (whole) 30 description 28 zero 1 1\n");
  EXPECT_EQ(StandInLive(kLiveHandles), handles);
  FailStandIn("AddMediaSample", -33);
  // This method maps its codes as MovieErrorToKernelError does, -33 to kErrDiskFull, and the
  // handle count after it shows that a failure releases the description too.
  EXPECT_EQ(ErrorOf(view, "add-sprite-sample-to-media", media, sample, Int(1), T).code, kErrDiskFull);
  EXPECT_EQ(StandInLive(kLiveHandles), handles);
}

}  // namespace
