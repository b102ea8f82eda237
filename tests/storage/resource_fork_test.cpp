// The fork format as the manager reads it: small forks written from the layout, the tests every
// fork must pass when it is opened (each failure with its code, the map not kept), resources
// without data, and forks made elsewhere (lists out of type order, spare slots, gaps, unused names).
#include <gtest/gtest.h>

#include <functional>

#include "storage/resource_access.h"
#include "storage/resource_manager.h"
#include "tests/support/fork_builder.h"
#include "tests/support/resource_support.h"

namespace {

// Four resources of three types, with the two TEXT entries apart so that a fork has to gather them
// under one type. The STR# data begins with a zero byte, so its length of 5 is given outright;
// taken as a C string it would be empty.
const std::vector<ForkResource> kSample = {
    {"TEXT", 128, "first", 0, "alpha"},
    {"PICT", 501, "", 0, "picture bytes"},
    {"TEXT", 129, "second", 0, "beta"},
    {"STR#", 1, "", 0, std::string("\x00\x01\x02hi", 5)},
};

using ResourceForkTest = ResourceTest;

// 286 is the 256 bytes before the data area, no data, and a map of 30: the type list starts at 28
// in the map and holds just its two-byte count.
TEST_F(ResourceForkTest, TheEmptyForkIs286BytesAndPassesEveryTest) {
  std::string fork = BuildFork({});
  ASSERT_EQ(fork.size(), 286u);
  EXPECT_GT(OpenPath(Fork("empty.rsrc", fork)), 0);
  EXPECT_EQ(ResError(), 0);
  EXPECT_EQ(Count1Types(), 0);

  // The manager's own empty fork: the same bytes, with the file's name, type and creator.
  FileSpec spec = FileSpec::FromOSPath(scratch.File("made.rsrc").c_str());
  CreateResFile(spec, FourCharCode("KAVT"), FourCharCode("rsrc"));
  ASSERT_EQ(ResError(), 0);
  // The file is read with no close in between, so the whole fork must be on disk when
  // CreateResFile returns.
  std::string made = ReadWholeFile(scratch.File("made.rsrc"));
  std::string expected = fork;
  // The name is kept as a length byte at 48 and its characters from 49. "made.rsrc" has 9, and
  // replacing 9 bytes by 9 leaves all later offsets as they were.
  expected[48] = 9;
  expected.replace(49, 9, "made.rsrc");
  EXPECT_EQ(made, expected);
}

// One way to break a good fork: spoil edits the bytes in place, and code is what ResError must
// give after the refused open.
struct Spoiled {
  const char* what;
  std::function<void(std::string&)> spoil;
  int16_t code;
};

TEST_F(ResourceForkTest, ForksThatFailATestAreNotKept) {
  const std::string good = BuildFork(kSample);
  // The header holds four long words: data offset at 0, map offset at 4, data length at 8, map
  // length at 12. The map starts with a copy of them.
  const uint32_t map = Big32At(good, 4);
  const uint32_t typeList = map + 28;
  // Type entries take 8 bytes from typeList + 2, so the first has its count at + 6 and its list
  // offset at + 8, and the second its list offset at + 16. List offsets count from typeList; in a
  // reference the name offset is at 2 and the data offset at 4. The last name, "second", takes 7
  // bytes with its length, hence size - 7.
  const Spoiled cases[] = {
      {"a record database's mark at 128", [](std::string& f) { f[128] = 2; }, -37},
      {"four bytes after the map", [](std::string& f) { f += "more"; }, -37},
      {"fewer than 256 bytes", [](std::string& f) { f.resize(200); }, -36},
      {"data not at 256", [](std::string& f) { PutBig32(f, 0, 255); }, -37},
      {"map before 256", [](std::string& f) { PutBig32(f, 4, 200); }, -37},
      {"negative data length", [](std::string& f) { PutBig32(f, 8, 0xFFFFFFFF); }, -37},
      {"data running into the map", [](std::string& f) { PutBig32(f, 8, Big32At(f, 8) + 1); }, -37},
      {"a differing header copy", [map](std::string& f) { PutBig32(f, map + 8, 0); }, -36},
      {"a type list not at 28", [map](std::string& f) { PutBig16(f, map + 24, 30); }, -36},
      {"more types than the map holds", [typeList](std::string& f) { PutBig16(f, typeList, 400); }, -37},
      {"a reference list past the names", [typeList](std::string& f) { PutBig16(f, typeList + 8, 0x7000); }, -37},
      {"a count running past the names", [typeList](std::string& f) { PutBig16(f, typeList + 6, 90); }, -37},
      {"overlapping lists", [typeList](std::string& f) { PutBig16(f, typeList + 16, Big16At(f, typeList + 8)); }, -37},
      {"names past the map", [map](std::string& f) { PutBig16(f, map + 26, Big16At(f, map + 26) + 40); }, -37},
      {"a name offset past the map",
       [typeList](std::string& f) { PutBig16(f, typeList + Big16At(f, typeList + 8) + 2, 0x3000); }, -37},
      {"a name's length past the map", [](std::string& f) { f[f.size() - 7] = 90; }, -37},
      {"a data offset past the data area",
       [typeList](std::string& f) { PutBig32(f, typeList + Big16At(f, typeList + 8) + 4, 0x100000); }, -37},
      {"a 12-byte map", [map](std::string& f) { PutBig32(f, 12, 12); PutBig32(f, map + 12, 12); f.resize(map + 12); }, -37},
  };
  for (const Spoiled& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case spoils a fresh copy, since the offsets captured above hold only for the unspoiled
    // layout.
    std::string fork = good;
    c.spoil(fork);
    EXPECT_EQ(OpenPath(Fork("spoiled.rsrc", fork)), -1);
    EXPECT_EQ(ResError(), c.code);
    // Zero shows that the refused fork did not become the current file.
    EXPECT_EQ(CurResFile(), 0);
  }
  // The same bytes unspoiled do open, so each refusal above comes from its one edit.
  EXPECT_GT(OpenPath(Fork("good.rsrc", good)), 0);
  EXPECT_EQ(ResourceData("TEXT", 129), "beta");
}

// The reference still yields a handle, empty and without error; the missing data shows only in a
// size of -1 and in error -190 when even one byte is asked for.
TEST_F(ResourceForkTest, AReferenceWithoutDataReadsNothing) {
  std::vector<ForkResource> resources = kSample;
  resources.push_back({"TEXT", 130, "", 0, "", false});
  ASSERT_GT(OpenPath(Fork("nodata.rsrc", BuildFork(resources))), 0);
  Handle h = GetResource(FourCharCode("TEXT"), 130);
  ASSERT_NE(h, 0);
  EXPECT_EQ(ResError(), 0);
  EXPECT_EQ(GetHandleSize(h), 0);
  EXPECT_EQ(SizeResource(h), -1);
  char buffer[4];
  ReadPartialResource(h, 0, buffer, 1);
  EXPECT_EQ(ResError(), -190);
}

TEST_F(ResourceForkTest, FormsMadeElsewhereListEveryResource) {
  struct Shape {
    const char* what;
    ForkShape shape;
  };
  ForkShape reversed, spares, gap, unused, emptied, all;
  reversed.listsInReverse = true;
  spares.spareSlots = 2;
  gap.gapBeforeMap = 37;
  unused.unusedName = true;
  emptied.emptyType = true;
  // The values go by position, so they depend on the order in which ForkShape takes them.
  all = ForkShape{true, 1, 5, true, true};
  const Shape shapes[] = {{"lists out of type order", reversed}, {"spare slots", spares}, {"a gap before the map", gap},
                          {"an unused name", unused}, {"an emptied type", emptied}, {"all of them", all}};
  int n = 0;
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.what);
    int16_t refnum = OpenPath(Fork("shape" + std::to_string(n++) + ".rsrc", BuildFork(kSample, s.shape)));
    ASSERT_GT(refnum, 0);
    // The sample has three types; an emptied type is still counted as a fourth, though it has no
    // resources.
    EXPECT_EQ(Count1Types(), s.shape.emptyType ? 4 : 3);
    EXPECT_EQ(Get1IndType(1), FourCharCode("TEXT"));
    EXPECT_EQ(Count1Resources(FourCharCode("TEXT")), 2);
    EXPECT_EQ(Count1Resources(FourCharCode("GONE")), 0);
    for (const ForkResource& r : kSample) {
      Handle h = Get1Resource(Code(r.type), r.id);
      ASSERT_NE(h, 0);
      // The comparison covers the full length, so the zero byte in the STR# data counts too.
      EXPECT_EQ(HandleBytes(h), r.data);
      EXPECT_EQ(ResourceName(h), r.name);
    }
    // The stored name is "second": names are matched without regard to case.
    EXPECT_EQ(HandleBytes(Get1NamedResource(FourCharCode("TEXT"), "SECOND")), "beta");
    // Closing here keeps one shape's file from staying open while the next is read.
    CloseResFile(refnum);
  }
}

}  // namespace
