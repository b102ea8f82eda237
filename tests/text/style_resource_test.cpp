// Style resources read from every version, refused when damaged, written as version 16 and read
// back; old edit resources in both modes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/text_style.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/resource_support.h"
#include "tests/support/style_resource_support.h"
#include "text/old_edit_resource.h"
#include "text/style_resource_reader.h"
#include "text/style_resource_writer.h"

namespace {

// The default text stretch for Read. Starts are cut to 10, while an object offset must stay below
// it, so 9 would be the last one accepted.
constexpr uint32_t kStretch = 10;
// These groups add up as the layouts grow: character bits from version 0, line bits from version
// 2, tab and side margin bits from version 8, top and bottom margins from version 16. A version
// must not claim bits for fields its layout lacks, so setBits is compared as a whole.
constexpr uint32_t kCharacter = kSetColor | kSetFont | kSetSize | kSetStyle;
constexpr uint32_t kLine = kSetJustification | kSetInterline;
constexpr uint32_t kTabs = kSetTabulation | kSetDefaultTab | kSetAlineaMargin | kSetLeftMargin | kSetRightMargin;
constexpr uint32_t kTopBottom = kSetTopMargin | kSetBottomMargin;

Value List2(Value a, Value b) { return Cons(a, Cons(b, NIL)); }

// TextStyle objects are released through Destroy(), so the smart pointer needs this deleter in
// place of a plain delete.
struct Destroyer {
  void operator()(TextStyle* s) const { s->Destroy(); }
};
using Style = std::unique_ptr<TextStyle, Destroyer>;

class StyleResourceTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    QuietErrors();
    // These two names are the installed fonts for the tests. "MS Sans Serif" is not among them,
    // yet versions before 12 still give it for an unknown font number.
    SetSymbolValue(InternSymbol("Fonts"), List2(NewStringCopy("Courier New"), NewStringCopy("Times New Roman")));
  }
  // Reads bytes from a handle of their own; *error gets the kernel error code (0 for none).
  StyleResourceContents Read(const std::string& bytes, uint32_t stretch = kStretch, ErrorRecord* error = nullptr) {
    Handle h = HandleWith(bytes);
    StyleResourceContents contents;
    // The contents are assigned inside the guarded call, so after a refusal they keep their
    // default, empty state. The handle is disposed afterwards on both paths.
    ErrorRecord e = QuietErrorOf([&] { contents = ReadStyleResource(h, stretch); });
    DisposeHandle(h);
    // Passing error means a refusal may be expected, and the caller checks it. Without it a
    // refusal fails the test, but Read still returns empty contents, so callers must check sizes
    // before indexing.
    if (error) *error = e;
    else EXPECT_EQ(e.code, 0) << "refused";
    return contents;
  }
};

FixtureElement First() {
  FixtureElement e;
  // The number and the name lead to different fonts on purpose: the result shows which of the two
  // a version used.
  e.fontNumber = 99;  // outside the table of Mac fonts
  e.fontName = "Times New Roman";
  return e;
}

FixtureElement Second() {
  FixtureElement e;
  e.start = 3;
  // Number 4 and the name both lead to "Courier New", so the expected font of this element is the
  // same in all versions.
  e.fontNumber = 4;
  e.fontName = "Courier New";
  e.style = 5;
  e.size = 11;
  e.red = 0x1111, e.green = 0x2222, e.blue = 0x3333;
  e.justification = 1;
  e.interline = 150;
  // Only the first tab is given. The following ones are expected 10 apart, so tab 9 stands at 40 +
  // 9 * 10 = 130.
  e.firstTab = 40;
  e.firstTabKind = 2;
  e.defaultTab = 30, e.alinea = 4, e.left = 5, e.right = 6, e.top = 7, e.bottom = 8;
  return e;
}

// A picture of three bytes at offset 1 (kind 2), repeated at offset 2 with kind 3.
const std::vector<FixtureObject> kPictureTwice = {{1, 3, 2, 0, "ABC"}, {2, -1, 3, 0, ""}};

struct VersionRow {
  int16_t version;
  bool mapsSize;  // sizes 12 and 11 become 9 and 7
  uint32_t bits;
};

TEST_F(StyleResourceTest, EveryVersionReadsItsLayout) {
  const VersionRow rows[] = {
      {0, true, kCharacter},
      {2, true, kCharacter | kLine},
      {5, true, kCharacter | kLine},
      {6, true, kCharacter | kLine},
      {7, false, kCharacter | kLine},
      {8, true, kCharacter | kLine | kTabs},
      {9, false, kCharacter | kLine | kTabs},
      {10, true, kCharacter | kLine | kTabs},
      {11, false, kCharacter | kLine | kTabs},
      {12, false, kCharacter | kLine | kTabs},
      {14, false, kCharacter | kLine | kTabs},
      {16, false, kCharacter | kLine | kTabs | kTopBottom},
  };
  for (const VersionRow& row : rows) {
    SCOPED_TRACE(row.version);
    // Objects come with version 8, font names with version 12 and kind bytes with version 14. Rows
    // on either side of each limit (7 and 8, 11 and 12, 12 and 14) pin it down.
    const bool objects = row.version >= 8, byName = row.version >= 12, kinds = row.version >= 14;
    const std::string bytes = StyleResourceBytes(row.version, {First(), Second()}, objects ? kPictureTwice : std::vector<FixtureObject>{});
    // Version 0 has no version word and no header: two elements of 14 bytes make 28.
    if (row.version == 0) {
      EXPECT_EQ(bytes.size(), 28u);
    }
    const StyleResourceContents c = Read(bytes);
    EXPECT_EQ(c.version, row.version);
    ASSERT_EQ(c.elements.size(), 2u);
    const StyleElement &a = c.elements[0], &b = c.elements[1];
    // In version 0 the first element's start occupies the place of the version word, so a start of
    // 0 is also what marks the version.
    EXPECT_EQ(a.start, 0u) << "version 0 reads it from the version word";
    EXPECT_EQ(b.start, 3u);
    EXPECT_STREQ(a.fontName, byName ? "Times New Roman" : "MS Sans Serif");
    EXPECT_STREQ(b.fontName, "Courier New");
    EXPECT_EQ(a.size, row.mapsSize ? 9 : 12);
    EXPECT_EQ(b.size, row.mapsSize ? 7 : 11);
    EXPECT_EQ(b.style, 5);
    EXPECT_EQ(b.color.red, 0x1111);
    EXPECT_EQ(b.color.blue, 0x3333);
    EXPECT_EQ(b.setBits, row.bits);
    if (row.bits & kLine) {
      EXPECT_EQ(b.justification, 1);
      EXPECT_EQ(b.interline, 150);
    }
    if (row.bits & kTabs) {
      EXPECT_EQ(b.tabPositions[0], 40);
      EXPECT_EQ(b.tabPositions[9], 130);
      EXPECT_EQ(b.tabKinds[9], kinds ? 2 : 0) << "tabs before version 14 are left tabs";
      EXPECT_EQ(b.defaultTab, 30);
      EXPECT_EQ(b.alineaMargin, 4);
      EXPECT_EQ(b.leftMargin, 5);
      EXPECT_EQ(b.rightMargin, 6);
    }
    if (row.bits & kTopBottom) {
      EXPECT_EQ(b.topMargin, 7);
      EXPECT_EQ(b.bottomMargin, 8);
    }
    // This must be a fatal check, since the lines below index both objects.
    ASSERT_EQ(c.objects.size(), objects ? 2u : 0u);
    if (!objects) continue;
    const StyleObject &first = c.objects[0], &repeat = c.objects[1];
    EXPECT_EQ(first.offset, 1u);
    EXPECT_EQ(first.repeatOf, -1);
    // dataOffset counts from the start of the whole resource, not from the object's record.
    EXPECT_EQ(bytes.substr(first.dataOffset, first.dataSize), "ABC");
    EXPECT_EQ(repeat.offset, 2u);
    // repeatOf is the index of the object that holds the data, and -1 means that the object has
    // data of its own.
    EXPECT_EQ(repeat.repeatOf, 0);
    EXPECT_EQ(first.kind, kinds ? 2 : 0);
    EXPECT_EQ(repeat.kind, kinds ? 3 : 0) << "a repeat has its own alignment kind";
  }
}

TEST_F(StyleResourceTest, ElementCountsWithoutHeaderIgnoreATrailingPart) {
  // Versions 2 to 7 count the elements after the version word: the 2 bytes of it never make an
  // element of bytes that are not there.
  for (int16_t version : {2, 5, 6, 7}) {
    SCOPED_TRACE(version);
    const std::string one = StyleResourceBytes(version, {First()});
    // With E bytes an element, the count is (size - 2) / E. The three cases hold 2 + E, 2E + 1 and
    // E + 1 bytes, giving 1, 1 and 0. Dividing the whole size by E would give 2 for the second and
    // 1 for the third, reading past the end.
    EXPECT_EQ(Read(one).elements.size(), 1u);
    EXPECT_EQ(Read(one + std::string(ElementSize(version) - 1, '\0')).elements.size(), 1u);
    // A part of an element is dropped without an error here: Read would report a refusal as a
    // failure.
    EXPECT_EQ(Read(one.substr(0, one.size() - 1)).elements.size(), 0u);
  }
  EXPECT_EQ(Read(std::string(27, '\0')).elements.size(), 1u) << "version 0: size / 14";
}

TEST_F(StyleResourceTest, StartsAreClampedIntoTheStretchAndKeptInOrder) {
  std::vector<FixtureElement> elements(4, First());
  const uint32_t starts[] = {5, 2, 50, 7};
  for (int i = 0; i < 4; i++) elements[i].start = starts[i];
  const StyleResourceContents c = Read(StyleResourceBytes(16, elements));
  ASSERT_EQ(c.elements.size(), 4u);
  // Each start is cut to the stretch and then raised to the start before it: 5 stays, 2 becomes 5,
  // 50 becomes 10, and 7 becomes 10 because it follows 10.
  const uint32_t expected[] = {5, 5, 10, 10};
  for (int i = 0; i < 4; i++) EXPECT_EQ(c.elements[i].start, expected[i]) << i;
}

// The sentinel cannot be -1, since that is the culprit of the row for version -1. INT32_MIN lies
// outside the range of a 16-bit version.
constexpr int32_t kNoCulprit = INT32_MIN;  // NIL

struct Refusal {
  const char* what;
  std::string bytes;
  int32_t culprit;  // the version
};

TEST_F(StyleResourceTest, UnknownVersionsAndDamageAreErrorThirteen) {
  // An intact resource of 8 header bytes and one element of 96. The damaged version 16 rows are
  // built from it, so each differs from a valid resource in one respect.
  const std::string header16 = StyleResourceBytes(16, {First()});
  auto withObjects = [&](uint16_t count, const std::string& objects) {
    std::string bytes = header16;
    // The object count is the last header field, after 2 bytes of version and 4 of element count.
    // It is set apart from the objects appended, so that the two can disagree.
    bytes.replace(6, 2, Big16(count));
    return bytes + objects;
  };
  auto object = [](uint32_t offset, int32_t size, int16_t index, const std::string& data) {
    return ObjectBytes(FixtureObject{offset, size, 0, index, data}, true);
  };
  // 4 bytes of offset, 4 of size, 1 of kind and 2 of data: 11 bytes, with no pad because the data
  // is even.
  const std::string picture = object(0, 2, 0, "AB");
  std::string wrapping = StyleResourceBytes(8, {First()});
  // The one element present is exactly 58 bytes long, so a check on the 32-bit product would
  // accept the count and then read far past the end.
  wrapping.replace(2, 4, Big32(0x80000001));  // times 58 is 58 modulo 2^32
  // Most rows sit right at a limit: 7 of the 8 header bytes, 8 of the 9 bytes of an object's
  // header, an offset of 10 in a stretch of 10. The object of three bytes takes 9 + 3 + 1 = 13
  // bytes, and the cut to 12 removes only the pad. A repeat may name only an earlier object, so
  // index 1 in the second object is refused.
  const Refusal rows[] = {
      {"version 13", Big16(13) + std::string(100, '\0'), 13},
      {"version 15", Big16(15) + std::string(100, '\0'), 15},
      {"version 17", Big16(17) + std::string(100, '\0'), 17},
      {"version -1", Big16(0xFFFF) + std::string(100, '\0'), -1},
      {"one byte", std::string(1, '\0'), kNoCulprit},
      {"counted header cut short", header16.substr(0, 7), 16},
      {"more elements than bytes", header16.substr(0, header16.size() - 1), 16},
      {"element count wrapping 32 bits", wrapping, 8},
      {"object count past the objects", withObjects(2, picture), 16},
      {"object header cut short", withObjects(1, picture.substr(0, 8)), 16},
      {"data past the end", withObjects(1, object(0, 100, 0, "AB")), 16},
      {"odd data without its pad byte", withObjects(1, object(0, 3, 0, "ABC").substr(0, 12)), 16},
      {"size below -1", withObjects(1, object(0, -2, 0, "")), 16},
      {"repeat of itself", withObjects(2, picture + object(0, -1, 1, "")), 16},
      {"repeat of a negative index", withObjects(2, picture + object(0, -1, -1, "")), 16},
      {"object at the stretch's end", withObjects(1, object(kStretch, 2, 0, "AB")), 16},
      {"object far past the stretch", withObjects(1, object(0xFFFFFFFF, 2, 0, "AB")), 16},
  };
  for (const Refusal& row : rows) {
    SCOPED_TRACE(row.what);
    ErrorRecord error;
    Read(row.bytes, kStretch, &error);
    EXPECT_EQ(error.code, 13);
    // The version word is signed, so 0xFFFF is reported as -1. A single byte is too short to hold
    // a version, which leaves NIL as the culprit.
    EXPECT_EQ(error.culprit, row.culprit == kNoCulprit ? NIL : MakeFixnum(row.culprit));
  }
  // Shows that the helpers build a valid resource, so the refusals above come from the damage and
  // not from the way the bytes are put together.
  EXPECT_EQ(Read(withObjects(1, picture)).objects.size(), 1u) << "the same without the damage";
  EXPECT_EQ(Read(StyleResourceBytes(16, {}, {})).elements.size(), 0u) << "no elements";
}

TEST_F(StyleResourceTest, EmptyHandleGivesNothing) {
  Handle h = NewHandleOrError(0);
  // Size 0 is accepted as having no styles, unlike a single byte, which is refused.
  EXPECT_EQ(QuietErrorOf([&] { EXPECT_TRUE(ReadStyleResource(h, kStretch).elements.empty()); }).code, 0);
  DisposeHandle(h);
}

TEST_F(StyleResourceTest, FontNamesFromVersionTwelveResolveThroughFontsAndFontAlist) {
  struct Row {
    const char* name;
    bool withDefault;  // Font-Alist has a t entry
    const char* expected;
  };
  const std::string longName(40, 'x');
  // An installed name is kept as the resource spells it. Any other name is looked up in
  // Font-Alist, and the result need not be installed: "Arial" is not in Fonts. Without a match the
  // name stays. A name of 32 characters fills its field with no zero byte, so the reader has to
  // end it itself, and the 40 character replacement comes back shortened.
  const Row rows[] = {
      {"courier new", true, "courier new"},  // installed, compared without case
      {"Geneva", true, "Arial"},
      {"geneva", true, "Cut"},               // keys are compared with case: the t entry
      {"Chicago", false, "Chicago"},
      {"Long", true, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
      {"01234567890123456789012345678901", false, "01234567890123456789012345678901"},  // no zero byte
  };
  for (int16_t version : {12, 14, 16}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::to_string(version) + " " + row.name);
      Value alist = List2(Cons(NewStringCopy("Geneva"), NewStringCopy("Arial")),
                         Cons(NewStringCopy("Long"), NewStringCopy(longName.c_str())));
      // The t entry goes in front of the others, yet "Geneva" still gives "Arial": t serves only
      // when no key matches, wherever it stands in the list.
      if (row.withDefault) alist = Cons(Cons(T, NewStringCopy("Cut")), alist);
      SetSymbolValue(InternSymbol("Font-Alist"), alist);
      FixtureElement e = First();
      e.fontName = row.name;
      // at(0) throws when there is no element, so a refused resource fails the test here instead
      // of being indexed out of range.
      EXPECT_STREQ(Read(StyleResourceBytes(version, {e})).elements.at(0).fontName, row.expected);
    }
  }
  FixtureElement e = First();
  e.fontName = "Chicago";
  SetSymbolValue(InternSymbol("Font-Alist"), NO_VALUE);
  EXPECT_STREQ(Read(StyleResourceBytes(16, {e})).elements.at(0).fontName, "Chicago") << "Font-Alist unbound";
}

TEST_F(StyleResourceTest, MacSizeMap) {
  // The map is not a plain scale and does not even rise steadily: 10 gives 8 but 11 gives 7. Size
  // 0 is treated like 12 and gives 9.
  const std::pair<int16_t, int16_t> rows[] = {{0, 9}, {12, 9}, {9, 7}, {10, 8}, {14, 12}, {11, 7}, {24, 16}, {7, 4}};
  for (const auto& row : rows) EXPECT_EQ(MapMacFontSize(row.first), row.second) << row.first;
}

// Builds a style with the fields of a version 16 element set. Nearly all values depend on the
// seed, so a field that is swapped or taken from a neighbouring element shows up in the
// comparison.
Style FullStyle(int seed) {
  Style s(new TextStyle);
  s->SetFont(seed ? "Courier New" : "Times New Roman");
  s->SetSize(static_cast<int16_t>(10 + seed));
  // Bit 0x400 lies above the low byte, so a style stored in one byte would not read back equal.
  s->SetStyle(static_cast<int16_t>(seed | 0x400));
  s->SetColor(RGBColor{uint16_t(0x1000 * seed), 0x2222, 0xFFFF});
  s->SetJustification(static_cast<int16_t>(seed % 3));
  s->SetInterline(static_cast<int16_t>(100 + seed));
  for (int i = 0; i < kResourceTabCount; i++) {
    s->tabPositions[i] = static_cast<int16_t>(20 * (i + 1) + seed);
    // Odd tabs hold a character and even ones a small number, so the kind has to survive as a
    // whole byte.
    s->tabKinds[i] = static_cast<uint8_t>(i % 2 ? '.' : seed % 3);
  }
  // The tab arrays are filled directly and not through a setter, so their bit has to be set by
  // hand.
  s->setBits |= kSetTabulation;
  s->SetDefaultTab(static_cast<int16_t>(30 + seed));
  s->SetAlineaMargin(static_cast<int16_t>(seed));
  s->SetLeftMargin(static_cast<int16_t>(2 * seed));
  s->SetRightMargin(static_cast<int16_t>(3 * seed));
  s->SetTopMargin(static_cast<int16_t>(4 * seed));
  s->SetBottomMargin(static_cast<int16_t>(5 * seed));
  return s;
}

TEST_F(StyleResourceTest, WrittenStylesReadBackEqual) {
  std::vector<Style> styles;
  std::vector<StyleElement> elements;
  for (int i = 0; i < 3; i++) {
    styles.push_back(FullStyle(i));
    // Starts 0, 3 and 6 are rising and within the stretch, so reading leaves them unclamped.
    elements.push_back(StyleElementOf(*styles.back(), static_cast<uint32_t>(3 * i), true));
  }
  // No picture records are passed, so the null picture source is not needed.
  const std::vector<uint8_t> bytes = EncodeStyleResource(elements, {}, nullptr);
  ASSERT_EQ(bytes.size(), 8u + 3 * 96);
  const StyleResourceContents c = Read(std::string(bytes.begin(), bytes.end()));
  ASSERT_EQ(c.elements.size(), 3u);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c.elements[i].start, static_cast<uint32_t>(3 * i));
    Style scratch(new TextStyle);
    FillScratchStyle(c.elements[i], scratch.get());
    EXPECT_TRUE(scratch->Equals(*styles[i]));
    // The scratch style is expected to have all bits of its mask set, besides being equal to the
    // original.
    EXPECT_EQ(scratch->styleMask, -1);
  }
  // Seed 1 has the colour 0x1000, 0x2222, 0xFFFF, so a sum of 0 can only come from the last
  // argument being false. The parts are added as int and cannot wrap to 0.
  StyleElement black = StyleElementOf(*styles[1], 0, false);
  EXPECT_EQ(black.color.red + black.color.green + black.color.blue, 0) << "without colour";
}

TEST_F(StyleResourceTest, OneElementIsOneHundredAndFourBytes) {
  Style s = FullStyle(1);
  Handle h = WriteStyleResource({StyleElementOf(*s, 0, true)}, {}, nullptr);
  const std::string bytes = HandleBytes(h);
  DisposeHandle(h);
  ASSERT_EQ(bytes.size(), 104u);
  // Version 16, one element, no objects: 2 + 4 + 2 bytes, with the high byte first.
  EXPECT_EQ(bytes.substr(0, 8), Big16(16) + Big32(1) + Big16(0));
  EXPECT_EQ(bytes.substr(8 + 12, 2), Big16(11)) << "size";
  // The name has both a length byte and a zero byte after it. The length is 11, while the next
  // check compares 12 bytes to take in the zero.
  EXPECT_EQ(bytes[8 + 14], 11) << "name length";
  EXPECT_EQ(bytes.substr(8 + 15, 12), std::string("Courier New", 12));
  EXPECT_EQ(bytes.substr(8 + 92, 4), Big16(4) + Big16(5)) << "top and bottom margins";
}

TEST_F(StyleResourceTest, APictureTwiceIsWrittenOnceAndRepeated) {
  Style s = FullStyle(0);
  int calls = 0;
  const StoredPictureBytes pictures = [&](int32_t id) {
    calls++;
    return id == 7 ? std::vector<uint8_t>{'P', 'I', 'C'} : std::vector<uint8_t>{'Q', 'Q'};
  };
  // Each record is a start, a kind and a picture id. The first and third share id 7 but differ in
  // kind, so only the picture data may be shared.
  const std::vector<StyleResourcePicture> records = {{1, 2, 7}, {4, 1, 8}, {6, 3, 7}};
  const std::vector<uint8_t> written = EncodeStyleResource({StyleElementOf(*s, 0, true)}, records, pictures);
  EXPECT_EQ(calls, 2) << "each stored picture's bytes asked once";
  const std::string bytes(written.begin(), written.end());
  // 104 bytes of header and element, then 13 for "PIC" with its pad, 11 for "QQ" and 11 for the
  // repeat: 139 in all.
  ASSERT_EQ(bytes.size(), 8u + 96 + (9 + 4) + (9 + 2) + 11);
  // The stored size is 3: the pad byte after odd data is written but not counted.
  EXPECT_EQ(bytes.substr(104, 13), Big32(1) + Big32(3) + '\x02' + "PIC" + '\0');
  // A repeat has size -1 and, where data would follow, the 2-byte index of the object that holds
  // it, here 0. Its offset and kind are its own.
  EXPECT_EQ(bytes.substr(bytes.size() - 11), Big32(6) + Big32(0xFFFFFFFF) + '\x03' + Big16(0));

  const StyleResourceContents c = Read(bytes);
  ASSERT_EQ(c.objects.size(), 3u);
  EXPECT_EQ(c.objects[0].repeatOf, -1);
  EXPECT_EQ(bytes.substr(c.objects[0].dataOffset, c.objects[0].dataSize), "PIC");
  EXPECT_EQ(c.objects[1].repeatOf, -1);
  EXPECT_EQ(c.objects[2].repeatOf, 0) << "shares the first one's picture";
  EXPECT_EQ(c.objects[2].offset, 6u);
  EXPECT_EQ(c.objects[2].kind, 3);
}

// --- old edit resources ---

std::vector<std::string> Data(const std::string& bytes, const OldEditContents& c) {
  std::vector<std::string> data;
  // As with style objects, dataOffset counts from the start of the whole resource.
  for (const OldEditEntry& e : c.entries) data.push_back(bytes.substr(e.dataOffset, e.dataSize));
  return data;
}

TEST(OldEditResource, ModesAndEntriesRunningPastTheEnd) {
  // The first entry has odd data, so finding "DE" after it shows that the pad byte is skipped.
  const std::string offsets = OldEditBytes(true, {{2, "ABC"}, {0, "DE"}});
  OldEditContents c = DecodeOldEditResource(reinterpret_cast<const uint8_t*>(offsets.data()), static_cast<int32_t>(offsets.size()));
  EXPECT_FALSE(c.lineMode);
  EXPECT_EQ(Data(offsets, c), (std::vector<std::string>{"ABC", "DE"}));

  const std::string lines = OldEditBytes(false, {{1, "X"}});
  c = DecodeOldEditResource(reinterpret_cast<const uint8_t*>(lines.data()), static_cast<int32_t>(lines.size()));
  EXPECT_TRUE(c.lineMode);
  EXPECT_EQ(Data(lines, c), std::vector<std::string>{"X"});

  // Unlike a style resource, a damaged one is not refused: decoding stops at the first entry that
  // does not fit and keeps those before it. A size of 0xFFFFFFFF added to a position in 32 bits
  // would wrap to a small number and seem to fit.
  const struct {
    const char* what;
    std::string bytes;
    size_t entries;
  } rows[] = {
      {"three bytes", "\xFF\xFF\xFF", 0},
      {"mode word alone", Big32(0xFFFFFFFF), 0},
      {"size past the end", OldEditBytes(true, {{0, "AB"}}) + Big32(0) + Big32(100) + "AB", 1},
      {"size near 2^32", OldEditBytes(true, {{0, "AB"}}) + Big32(0) + Big32(0xFFFFFFFF), 1},
      {"odd data without its pad", OldEditBytes(false, {{0, "AB"}}) + Big32(0) + Big32(3) + "ABC", 1},
      {"entry header cut short", OldEditBytes(false, {{0, "AB"}}) + Big32(0), 1},
  };
  for (const auto& row : rows) {
    c = DecodeOldEditResource(reinterpret_cast<const uint8_t*>(row.bytes.data()), static_cast<int32_t>(row.bytes.size()));
    EXPECT_EQ(c.entries.size(), row.entries) << row.what;
  }
}

TEST(OldEditResource, CaretsAreClampedToTheTextAndLinesToTheLast) {
  const uint32_t lineStarts[] = {0, 10, 20};
  // The lookup does not check its index and has three entries, so OldEditCaret must limit the line
  // to 2 before calling it.
  auto lineStart = [&](uint32_t line) { return lineStarts[line]; };
  OldEditContents offsets{false, {{2, 0, 0}, {0, 0, 0}, {1000, 0, 0}}};
  EXPECT_EQ(OldEditCaret(offsets, 0, 25, 3, lineStart), 2u);
  EXPECT_EQ(OldEditCaret(offsets, 1, 25, 3, lineStart), 1u) << "one picture added before";
  // The caret is the entry's offset plus the number of entries before it, as each inserted picture
  // takes one character. 1000 + 2 is then cut to the text length of 25.
  EXPECT_EQ(OldEditCaret(offsets, 2, 25, 3, lineStart), 25u) << "past the text";
  OldEditContents lines{true, {{1, 0, 0}, {0xFFFFFFFF, 0, 0}, {7, 0, 0}}};
  EXPECT_EQ(OldEditCaret(lines, 0, 25, 3, lineStart), 10u);
  EXPECT_EQ(OldEditCaret(lines, 1, 25, 3, lineStart), 21u) << "the last line";
  EXPECT_EQ(OldEditCaret(lines, 2, 21, 3, lineStart), 21u) << "the last line, then the text's end";
}

}  // namespace
