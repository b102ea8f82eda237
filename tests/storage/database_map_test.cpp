// The record-database format over bytes: the header tests, the new file, the map's edits and
// reorganisation, the checks of a map read from a file, and the indexes against a plain walk.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "kernel/kstring.h"
#include "storage/database_format.h"
#include "storage/database_map.h"

namespace {

// Builds database headers and maps in memory and checks them field by field, with no file on disk.
// Most tests take the empty map from NewMap, edit it through Add and the map's own methods, then
// read big-endian fields out of Bytes at fixed offsets. A RecordLoc names a record by its type
// entry's index and its position in that type's list, and Entry turns it into a byte offset in the
// map; both can change when records are added or removed. The last test compares lookups by id,
// name and handle with a linear search after every random edit.
constexpr OSType kText = FourCharCode("TEXT");
constexpr OSType kPict = FourCharCode("PICT");
constexpr OSType kData = FourCharCode("DATA");

// Gives a string with its length in the first byte and no terminator: "abc" becomes 3, 'a', 'b',
// 'c'. A single length byte allows at most 255 characters.
std::vector<uint8_t> Counted(const std::string& text) {
  std::vector<uint8_t> counted(text.size() + 1);
  counted[0] = static_cast<uint8_t>(text.size());
  if (!text.empty()) memcpy(&counted[1], text.data(), text.size());
  return counted;
}

int32_t Big(const std::vector<uint8_t>& bytes, size_t at) { return ReadSigned32(&bytes[at]); }

// The map of a new file, as read back.
DatabaseMap NewMap() {
  std::vector<uint8_t> file = NewDatabaseBytes(FourCharCode("LISP"), kText);
  DatabaseMap map;
  // The map starts right after the header. The second argument is the length of the data area, 0
  // in a new file, against which Load checks the records' data.
  EXPECT_TRUE(map.Load(std::vector<uint8_t>(file.begin() + kDatabaseHeaderSize, file.end()), 0));
  return map;
}

RecordLoc Add(DatabaseMap& map, OSType type, int32_t id, const std::string& name) {
  std::vector<uint8_t> counted = Counted(name);
  return map.AddRecordEntry(type, id, counted.data(), 0);
}

TEST(DatabaseFormat, ValidityTest) {
  // The fields are data offset, map offset, data length and map length. They must join up: 256 +
  // 44 = 300, where the map starts, and 300 + 38 = 338, the file's length. A length of 0 leaves
  // the last check out. Most bad cases break one rule only: with data offset 255 the data length
  // is 45, so the sum is still 300.
  HeaderCopy good{256, 300, 44, 38};
  struct Case {
    const char* what;
    HeaderCopy h;
    uint8_t mark;
    int64_t length;
    bool valid;
  } cases[] = {
      {"right", good, 2, 338, true},
      {"no length given", good, 2, 0, true},
      {"format mark 1", good, 1, 338, false},
      {"format mark 3", good, 3, 338, false},
      {"a byte past the map", good, 2, 339, false},
      {"data offset 255", {255, 300, 45, 38}, 2, 338, false},
      {"map inside the header", {256, 255, -1, 38}, 2, 0, false},
      {"negative map length", {256, 300, 44, -1}, 2, 0, false},
      {"data length off by one", {256, 300, 43, 38}, 2, 0, false},
      {"sums past 32 bits", {256, INT32_MAX, INT32_MAX - 256, INT32_MAX}, 2, 0, true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidDatabaseHeader(c.h, c.mark, c.length), c.valid) << c.what;
}

TEST(DatabaseFormat, LayoutTest) {
  // Each extent is an offset and a length. Gaps are allowed, as between {0, 2}, {3, 4} and {8, 1},
  // but no byte may belong to two records: {0, 4} and {3, 1} share byte 3.
  struct Case {
    std::vector<DataExtent> extents;
    bool passes;
  } cases[] = {
      {{{0, 10}, {0, 0}}, true},    // the empty record counts first at its offset
      {{{0, 10}, {5, 10}}, false},  // overlap
      {{{10, 5}, {0, 10}}, true},   // any order in the map
      {{{3, 4}, {0, 2}, {8, 1}}, true},
      {{{0, 4}, {3, 1}}, false},
      {{}, true},
  };
  for (Case& c : cases) EXPECT_EQ(PassesLayoutTest(c.extents), c.passes);
}

TEST(DatabaseFormat, NewFileBytes) {
  std::vector<uint8_t> file = NewDatabaseBytes(FourCharCode("LISP"), kText);
  ASSERT_EQ(file.size(), 294u);
  EXPECT_EQ(Big(file, 0), 256);
  EXPECT_EQ(Big(file, 4), 256);
  EXPECT_EQ(Big(file, 8), 0);
  EXPECT_EQ(Big(file, 12), 38);
  EXPECT_EQ(std::string(file.begin() + 16, file.begin() + 24), "LISPTEXT");
  for (size_t i = 24; i < 136; i++) EXPECT_EQ(file[i], i == 128 ? 2 : 0) << i;
  // Fifteen pairs of -1 and 0 fill the 120 bytes left in the header.
  for (size_t i = 136; i < 256; i += 8) {
    EXPECT_EQ(Big(file, i), -1);
    EXPECT_EQ(Big(file, i + 4), 0);
  }
  std::vector<uint8_t> map(file.begin() + 256, file.end());
  // The map opens with a copy of the header's first 16 bytes.
  EXPECT_EQ(std::vector<uint8_t>(map.begin(), map.begin() + 16), std::vector<uint8_t>(file.begin(), file.begin() + 16));
  EXPECT_EQ(Big(map, 16), 0);
  EXPECT_EQ(Big(map, 20), 0);
  EXPECT_EQ(map[24] << 8 | map[25], 0x18);
  EXPECT_EQ(Big(map, 26), 34);
  EXPECT_EQ(Big(map, 30), 38);
  // Counts are stored less one, so -1 means no type entries.
  EXPECT_EQ(Big(map, 34), -1);
  EXPECT_TRUE(IsValidDatabaseHeader(ReadHeaderCopy(file.data()), file[128], 294));
}

TEST(DatabaseMap, FirstRecordMakesOneTypeEntry) {
  DatabaseMap map = NewMap();
  RecordLoc loc = Add(map, kText, 7, "Readme");
  std::vector<uint8_t> bytes = map.Bytes(false);
  // The empty map's 38 bytes, a type entry of 12, a record entry of 26, and the name's length byte
  // with its 6 letters.
  ASSERT_EQ(bytes.size(), 38u + 12 + 26 + 7);
  EXPECT_EQ(Big(bytes, 34), 0);                 // one type entry
  EXPECT_EQ(Big(bytes, 38 + 4), -1 + 1);        // one record
  // List offsets count from the type list at 34, not from the map's start: 4 bytes of count and
  // one 12-byte entry give 16, so the record entry is at 50.
  EXPECT_EQ(Big(bytes, 38 + 8), 16);            // its list right after the entry
  uint32_t e = map.Entry(loc);
  EXPECT_EQ(e, 34u + 16);
  EXPECT_EQ(Big(bytes, e), 7);
  EXPECT_EQ(Big(bytes, e + 4), 0);              // the name's place in the name list
  EXPECT_EQ(bytes[e + 8], kRecordWindowsText);
  // Data offset and size are both -1 until data is assigned to the record.
  EXPECT_EQ(Big(bytes, e + 10), -1);
  EXPECT_EQ(Big(bytes, e + 14), -1);
  EXPECT_EQ(Big(bytes, 30), 38 + 12 + 26);      // the name list follows
  EXPECT_EQ(Big(bytes, 12), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(std::string(bytes.end() - 7, bytes.end()), "\x06Readme");
  EXPECT_TRUE(map.HasFlag(kMapChanged));
}

TEST(DatabaseMap, RecordOfAnExistingTypeGoesToTheEndOfItsList) {
  DatabaseMap map = NewMap();
  Add(map, kText, 1, "one");
  Add(map, kPict, 2, "");
  std::vector<uint8_t> before = map.Bytes(false);
  // The new 26-byte entry goes in between TEXT's list and PICT's, so every offset stored for
  // something behind it must grow by 26.
  RecordLoc loc = Add(map, kText, 3, "three");
  std::vector<uint8_t> after = map.Bytes(false);
  EXPECT_EQ(loc.type, 0);
  EXPECT_EQ(loc.position, 1);
  EXPECT_EQ(Big(after, 38 + 8), Big(before, 38 + 8));            // TEXT's list stays
  EXPECT_EQ(Big(after, 38 + 12 + 8), Big(before, 38 + 12 + 8) + 26);  // PICT's moves up
  EXPECT_EQ(Big(after, 30), Big(before, 30) + 26);                // and so do the names
  EXPECT_EQ(map.Id(map.Entry(RecordLoc{1, 0})), 2);
  // An empty name is stored as no name at all, and Name answers null for it.
  EXPECT_EQ(map.Name(map.Entry(RecordLoc{1, 0})), nullptr);
}

TEST(DatabaseMap, RemovalAndReorganisation) {
  DatabaseMap map = NewMap();
  Add(map, kText, 1, "one");
  Add(map, kPict, 2, "two");
  Add(map, kText, 3, "three");
  // Clears the mark left by the additions, so that the removal has to set it again itself.
  map.SetFlags(map.Flags() & ~kMapChanged);
  map.RemoveRecordEntry(*map.FindById(kPict, 2));
  EXPECT_EQ(map.TypeEntryCount(), 2);  // the emptied type stays counted until the map is reorganised
  EXPECT_EQ(map.RecordCount(1), 0);
  EXPECT_FALSE(map.FindType(kPict));
  EXPECT_TRUE(map.HasFlag(kMapChanged | kMapNeedsReorganising));
  map.RemoveRecordEntry(*map.FindById(kText, 1));
  // Record 3 moves from position 1 to 0 when the one before it goes, so a RecordLoc kept from
  // before a removal may name another record.
  EXPECT_EQ(map.Id(map.Entry(RecordLoc{0, 0})), 3);
  map.Reorganise();
  std::vector<uint8_t> bytes = map.Bytes(false);
  // One type, one record and the 6 bytes of "three" remain; the names of the removed records are
  // dropped too.
  ASSERT_EQ(bytes.size(), 38u + 12 + 26 + 6);
  EXPECT_EQ(Big(bytes, 34), 0);
  EXPECT_EQ(Big(bytes, 38 + 8), 16);
  EXPECT_EQ(std::string(bytes.end() - 6, bytes.end()), "\x05three");
  // The name offset is rebuilt as well: "three" stood behind "one" and "two" and now starts the
  // list at 0.
  EXPECT_EQ(Big(bytes, 34 + 16 + 4), 0);
}

TEST(DatabaseMap, Renaming) {
  DatabaseMap map = NewMap();
  RecordLoc loc = Add(map, kText, 1, "abc");
  std::vector<uint8_t> longer = Counted("abcdef"), shorter = Counted("xy"), none = Counted("");
  map.SetRecordInfo(loc, 5, longer.data());
  // A longer name does not fit in the old place and is added at the end: 4 bytes of "abc" stay,
  // and 7 for "abcdef" follow.
  EXPECT_EQ(map.MapLength(), 38u + 12 + 26 + 4 + 7);  // the old name stays behind
  EXPECT_EQ(map.Id(map.Entry(loc)), 5);
  map.SetRecordInfo(loc, 5, shorter.data());
  EXPECT_EQ(map.MapLength(), 38u + 12 + 26 + 4 + 7);  // written over the name in place
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(map.Name(map.Entry(loc))), 3), "\x02xy");
  EXPECT_TRUE(map.FindByName(kText, shorter.data()));
  map.SetRecordInfo(loc, 5, none.data());
  EXPECT_EQ(map.Name(map.Entry(loc)), nullptr);
  EXPECT_FALSE(map.FindByName(kText, shorter.data()));
}

// A map with two types and named records, as this engine writes it.
std::vector<uint8_t> SampleMap() {
  DatabaseMap map = NewMap();
  Add(map, kText, 1, "one");
  Add(map, kText, 2, "");
  Add(map, kPict, 3, "three");
  // The extents fill 15 bytes: 0 to 10, an empty record at 10, and 10 to 15. The empty one may
  // share its offset with the next.
  map.SetData(map.Entry(RecordLoc{0, 0}), 0, 10);
  map.SetData(map.Entry(RecordLoc{0, 1}), 10, 0);
  map.SetData(map.Entry(RecordLoc{1, 0}), 10, 5);
  return map.Bytes(false);
}

TEST(DatabaseMap, LoadChecksTheLists) {
  // Two type entries of 12 bytes follow the count at 34, so the record entries begin at 62. The
  // names take 10 bytes, "one" at 0 and "three" at 4: offset 10 is the first past the list, while
  // at 8 the letter 'e' would be read as a length of 101. A type count of 2 claims three types, as
  // counts are stored less one.
  constexpr uint32_t kTypes = 38, kFirstEntry = 38 + 24;  // type entries; the first record entry
  struct Case {
    const char* what;
    uint32_t at;
    int32_t value;  // written big-endian at the offset
  } cases[] = {
      {"type list at 35", kTypeListOffsetField, 35},
      {"name list before the type entries", kNameListOffsetField, 40},
      {"name list past the map", kNameListOffsetField, 1000},
      {"a type too many", 34, 2},
      {"count below -1", kTypes + 4, -2},
      {"count at the 32-bit limit", kTypes + 4, INT32_MAX},
      {"a list past the names", kTypes + 4, 5},
      {"lists out of order", kTypes + 12 + 8, 28},
      {"first list over the type entries", kTypes + 8, 20},
      {"name past the name list", kFirstEntry + 4, 10},
      {"name running past the list", kFirstEntry + 4, 8},
      {"negative name offset", kFirstEntry + 4, -5},
      {"data past the data area", kFirstEntry + 14, 16},
      {"data offset below -1", kFirstEntry + 10, -2},
      {"no offset but a size", kFirstEntry + 10, -1},
  };
  std::vector<uint8_t> sample = SampleMap();
  DatabaseMap map;
  EXPECT_TRUE(map.Load(sample, 15));
  EXPECT_FALSE(map.Load(sample, 14)) << "data area too short";
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so that one wrong field alone must make Load fail.
    std::vector<uint8_t> bytes = sample;
    WriteSigned32(&bytes[c.at], c.value);
    EXPECT_FALSE(map.Load(bytes, 15)) << c.what;
  }
}

TEST(DatabaseMap, LoadForgetsWhatWasPending) {
  DatabaseMap map = NewMap();
  RecordLoc loc = Add(map, kText, 1, "one");
  // 42 is only a number here; nothing follows it as a handle.
  map.SetHandleAt(loc, 42);
  map.SetAttributes(map.Entry(loc), kRecordChanged | kRecordPurgeable);
  DatabaseMap read;
  ASSERT_TRUE(read.Load(map.Bytes(false), 0));
  EXPECT_EQ(read.HandleAt(read.Entry(loc)), 0);
  // The purgeable attribute is kept through a load, while the changed mark and the handle belong
  // to the session that set them.
  EXPECT_EQ(read.Attributes(read.Entry(loc)), kRecordPurgeable);
  EXPECT_FALSE(read.HasFlag(kMapChanged));
  std::vector<uint8_t> disk = map.Bytes(true);
  EXPECT_EQ(disk[map.Entry(loc) + 8], kRecordPurgeable);
  // The flags are a big-endian 16-bit field, so the low bits are in its second byte.
  EXPECT_EQ(disk[kMapFlagsOffset + 1] & kMapChanged, 0);
}

TEST(DatabaseMap, MacNamesTranslatedOnce) {
  DatabaseMap map = NewMap();
  Add(map, kText, 1, "\x8e");  // é in Mac Roman
  // The byte 0x8e becomes 0xe9, é in the Windows code page, and the lookup by name must then match
  // the new byte.
  map.TranslateNames(MacToAnsiTable);
  std::vector<uint8_t> e = Counted("\xe9");
  EXPECT_TRUE(map.FindByName(kText, e.data()));
}

// The database's own lookup, written out plainly: the first type entry of the type with records, the first record that matches.
struct Walk {
  const DatabaseMap& map;
  std::optional<RecordLoc> Find(OSType type, const std::function<bool(uint32_t)>& test) const {
    for (int32_t t = 0; t < map.TypeEntryCount(); t++) {
      // An entry emptied by removals is passed over, so that a later entry of the same type can
      // still be found.
      if (map.TypeCode(t) != type || map.RecordCount(t) == 0) continue;
      for (int32_t p = 0; p < map.RecordCount(t); p++)
        if (test(map.Entry(RecordLoc{t, p}))) return RecordLoc{t, p};
      // The search ends with the first entry of the type that has records, whether or not one
      // matched.
      return std::nullopt;
    }
    return std::nullopt;
  }
};

// Two empty results agree; an empty one and a location do not.
bool SameLoc(std::optional<RecordLoc> a, std::optional<RecordLoc> b) {
  return a.has_value() == b.has_value() && (!a || (a->type == b->type && a->position == b->position));
}

TEST(DatabaseMap, IndexesAgreeWithAWalk) {
  std::mt19937 random(20);
  // Three types, ids 0 to 7 and six names make duplicates frequent, so the indexes must also
  // choose the same one of several matches as the walk: the first.
  const OSType types[] = {kText, kPict, kData};
  const char* names[] = {"", "a", "A", "b", "\xe9", "\xc9"};
  DatabaseMap map = NewMap();
  // Handles are plain numbers counted up from 1, since 0 marks a record without one.
  Handle nextHandle = 1;
  for (int step = 0; step < 3000; step++) {
    int total = 0;
    for (int32_t t = 0; t < map.TypeEntryCount(); t++) total += map.RecordCount(t);
    int op = random() % 10;
    OSType type = types[random() % 3];
    // Half the steps add a record, and all do when none is left, as the search below for a type
    // with records would otherwise never end. Of ten values, 5 and 6 remove, 7 and 8 change id and
    // name, and 9 reorganises.
    if (op < 5 || total == 0) {
      RecordLoc loc = Add(map, type, static_cast<int32_t>(random() % 8), names[random() % 6]);
      if (random() % 2) map.SetHandleAt(loc, nextHandle++);
    } else {
      int32_t t;
      do t = static_cast<int32_t>(random() % map.TypeEntryCount());
      while (map.RecordCount(t) == 0);
      RecordLoc loc{t, static_cast<int32_t>(random() % map.RecordCount(t))};
      std::vector<uint8_t> name = Counted(names[random() % 6]);
      if (op < 7) map.RemoveRecordEntry(loc);
      else if (op < 9) map.SetRecordInfo(loc, static_cast<int32_t>(random() % 8), name.data());
      else map.Reorganise();
    }
    // Checked after every step, so that a failure names the edit that put an index wrong.
    Walk walk{map};
    for (OSType t : types) {
      for (int32_t id = 0; id < 8; id++)
        ASSERT_TRUE(SameLoc(map.FindById(t, id), walk.Find(t, [&](uint32_t e) { return map.Id(e) == id; })))
            << "step " << step;
      for (const char* n : names) {
        std::vector<uint8_t> name = Counted(n);
        auto equal = [&](uint32_t e) {
          const uint8_t* stored = map.Name(e);
          // A record without a name matches nothing, so looking up the empty name must find no
          // record.
          return stored && EqualString(stored, name.data(), false, true);
        };
        ASSERT_TRUE(SameLoc(map.FindByName(t, name.data()), walk.Find(t, equal))) << "step " << step;
      }
    }
    // Goes through every handle given out so far, including those of removed records, which must
    // no longer be found.
    for (Handle h = 1; h < nextHandle; h++) {
      std::optional<RecordLoc> found;
      map.ForEachRecord([&](RecordLoc loc, uint32_t e) {
        if (map.HandleAt(e) == h) found = loc;
      });
      ASSERT_TRUE(SameLoc(map.FindByHandle(h), found)) << "step " << step;
    }
  }
}

}  // namespace
