// The resource manager on real files: forks made, filled, updated and read back byte for byte;
// slots that grow, shrink and move; removals and compaction; the open files, the current file and
// what lookups find; purging and reloading; the faults of handle 0, released and purgeable changed
// resources, offsets that would wrap, lists out of type order and string lists; writing one
// resource now; the file-type step and the graphics fetch.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/resource_data.h"
#include "storage/resource_access.h"
#include "storage/resource_manager.h"
#include "tests/support/fork_builder.h"
#include "tests/support/resource_support.h"

namespace {

// Each test writes a fork into a scratch folder, opens it, drives the manager through its calls
// and reads the bytes or handles back. The manager keeps shared state: the open files, the current
// file, the load switch and the last result code. ResError is therefore checked right after the
// call it belongs to, before another call can replace it. Tests that change a fork mostly close it
// and open it again, so that the second reading comes from the disk and not from the map in
// memory. This list is the usual content: two resources of one type, a nameless one, and data with
// a zero byte, which needs its explicit length.
const std::vector<ForkResource> kFour = {
    {"TEXT", 128, "first", 0, "alpha"},
    {"TEXT", 129, "second", 0, "0123456789"},
    {"PICT", 501, "", 0, std::string(3000, 'p')},
    {"STR#", 1, "list", 0, std::string("\x00\x02\x03one\x03two", 10)},
};

// Measures the bytes on disk now, so a test can tell a change that is still only in memory from
// one already written.
uint32_t FileLength(const std::string& path) { return static_cast<uint32_t>(ReadWholeFile(path).size()); }

using ResourceManagerTest = ResourceTest;

// The manager's writer and the layout agree byte for byte, from the header's type on.
TEST_F(ResourceManagerTest, AFileMadeAndFilledHasTheLayoutsBytes) {
  std::string path = scratch.File("made.rsrc");
  FileSpec spec = FileSpec::FromOSPath(path.c_str());
  CreateResFile(spec, Code("KAVT"), Code("rsrc"));
  int16_t refnum = OpenPath(path);
  ASSERT_GT(refnum, 0);
  for (const ForkResource& r : kFour) {
    // A nameless resource passes nullptr, not an empty string. Once the add succeeds the handle
    // belongs to the open file, so the loop does not dispose it.
    AddResource(HandleWith(r.data), Code(r.type), r.id, r.name.empty() ? nullptr : Name(PString(r.name)));
    ASSERT_EQ(ResError(), 0);
  }
  // No update is asked for here: closing the file has to write the added resources before the
  // bytes are compared.
  CloseResFile(refnum);
  ASSERT_EQ(ResError(), 0);
  // The comparison starts at 82 because the bytes before it hold the file's own name, which
  // BuildFork is not given.
  EXPECT_EQ(ReadWholeFile(path).substr(82), BuildFork(kFour).substr(82));

  ASSERT_GT(OpenPath(path), 0);
  for (const ForkResource& r : kFour) {
    Handle h = Get1Resource(Code(r.type), r.id);
    EXPECT_EQ(HandleBytes(h), r.data);
    EXPECT_EQ(ResourceName(h), r.name);
  }
}

// An existing file is refused with -48 and left alone, even though it is not a fork. A name too
// long for the header's name field is cut there, while the file on disk keeps its full name.
TEST_F(ResourceManagerTest, CreatingAnExistingFileOrALongNameKeepsToTheLayout) {
  std::string path = Fork("existing.rsrc", "not a fork");
  FileSpec spec = FileSpec::FromOSPath(path.c_str());
  CreateResFile(spec, Code("KAVT"), Code("rsrc"));
  EXPECT_EQ(ResError(), -48);
  EXPECT_EQ(ReadWholeFile(path), "not a fork");

  std::string longName(40, 'n');
  FileSpec named = FileSpec::FromOSPath(scratch.File(longName).c_str());
  CreateResFile(named, Code("KAVT"), Code("rsrc"));
  std::string fork = ReadWholeFile(scratch.File(longName));
  // An empty fork is 256 bytes of header and then a map of 30: 28 for its fixed part and 2 for the
  // type count.
  ASSERT_EQ(fork.size(), 286u);
  // The name field is a length byte at 48 and 33 bytes from 49, ending just before the file type
  // at 82. The 40 letters are thus cut to 33.
  EXPECT_EQ(fork[48], 33);
  EXPECT_EQ(fork.substr(49, 33), std::string(33, 'n'));
}

// A slot is a four-byte length followed by the data. Data that still fits is rewritten in place.
// Data that outgrows its slot goes to the end of the data area, and the map moves back to make
// room.
TEST_F(ResourceManagerTest, AGrowingResourceMovesAndAShrinkingOneKeepsItsSlot) {
  std::string path = Fork("slots.rsrc", BuildFork(kFour));
  ASSERT_GT(OpenPath(path), 0);
  const uint32_t before = FileLength(path);
  Handle shrunk = GetResource(Code("TEXT"), 129);
  SetHandleSize(shrunk, 4);
  // The temporary lock lasts until the end of the full statement, so the block is still locked
  // while memcpy writes. An address kept for a later statement would not have that protection.
  memcpy(HandleLock(shrunk).Address(), "wxyz", 4);
  ChangedResource(shrunk);
  UpdateResFile(CurResFile());
  ASSERT_EQ(ResError(), 0);
  std::string file = ReadWholeFile(path);
  EXPECT_EQ(file.size(), before);
  // The data area starts at 256 and alpha's slot takes 4 + 5 = 9 bytes, so this slot is at 265.
  // Its length is now 4, and the file keeps the six bytes no longer used.
  EXPECT_EQ(file.substr(256 + 9, 8), std::string("\0\0\0\4wxyz", 8));  // after alpha's slot

  const uint32_t oldMap = Big32At(file, 4);
  Handle grown = GetResource(Code("TEXT"), 128);
  const std::string bigger(40, 'g');
  SetHandleSize(grown, 40);
  memcpy(HandleLock(grown).Address(), bigger.data(), 40);
  ChangedResource(grown);
  UpdateResFile(CurResFile());
  ASSERT_EQ(ResError(), 0);
  file = ReadWholeFile(path);
  // The new slot takes 4 + 40 = 44 bytes. The old five-byte slot is not given back, so the file
  // grows by the full 44.
  EXPECT_EQ(file.size(), before + 40 + 4);
  EXPECT_EQ(Big32At(file, 4), oldMap + 44);
  // The moved slot begins where the map used to begin, which was the end of the data area. Its
  // length word is 0x28, or 40.
  EXPECT_EQ(file.substr(oldMap, 44), std::string("\0\0\0\x28", 4) + bigger);

  CloseAllResFiles();
  ASSERT_GT(OpenPath(path), 0);
  EXPECT_EQ(ResourceData("TEXT", 128), bigger);
  EXPECT_EQ(ResourceData("TEXT", 129), "wxyz");
  EXPECT_EQ(ResourceData("PICT", 501), kFour[2].data);
}

TEST_F(ResourceManagerTest, RemovalsAreCompactedByTheUpdate) {
  std::string path = Fork("removed.rsrc", BuildFork(kFour));
  ASSERT_GT(OpenPath(path), 0);
  const std::string before = ReadWholeFile(path);
  RmveResource(GetResource(Code("PICT"), 501));
  RmveResource(GetResource(Code("TEXT"), 129));
  ASSERT_EQ(ResError(), 0);
  EXPECT_EQ(Count1Types(), 3);  // the emptied type stays until the update
  // The count already reads 0 while the type is still listed, so code that walks types before an
  // update must accept a type without resources.
  EXPECT_EQ(Count1Resources(Code("PICT")), 0);
  UpdateResFile(CurResFile());
  ASSERT_EQ(ResError(), 0);
  EXPECT_EQ(Count1Types(), 2);
  const std::string after = ReadWholeFile(path);
  // The loss is 24 + 8 + 7 = 39 bytes, all from the map. The name counts 7 because of its length
  // byte, and PICT 501 had no name to drop.
  EXPECT_EQ(after.size(), before.size() - 2 * 12 - 8 - 7);  // two references, a type, the name "second"
  EXPECT_EQ(Big32At(after, 8), Big32At(before, 8));       // the data area keeps its length

  CloseAllResFiles();
  ASSERT_GT(OpenPath(path), 0);
  EXPECT_EQ(ResourceData("TEXT", 128), "alpha");
  EXPECT_EQ(ResourceData("STR#", 1), kFour[3].data);
  EXPECT_EQ(ResourceData("TEXT", 129), "<none>");
  EXPECT_EQ(ResError(), -192);
  EXPECT_EQ(HandleBytes(Get1NamedResource(Code("STR#"), "list")), kFour[3].data);
}

// Files are searched from the current one towards older ones, and indexes count in that order.
// Here index 1 and 2 are in b and index 3 is in a.
TEST_F(ResourceManagerTest, OpenFilesAndTheCurrentFile) {
  std::string a = Fork("a.rsrc", BuildFork({{"TEXT", 128, "", 0, "from a"}}));
  std::string b = Fork("b.rsrc", BuildFork({{"TEXT", 128, "", 0, "from b"}, {"TEXT", 200, "", 0, "only b"}}));
  int16_t ra = OpenPath(a), rb = OpenPath(b);
  ASSERT_GT(ra, 0);
  ASSERT_GT(rb, 0);
  EXPECT_EQ(OpenPath(a), ra);  // already open: its refnum, and it does not become current
  EXPECT_EQ(CurResFile(), rb);
  EXPECT_EQ(ResourceData("TEXT", 128), "from b");
  EXPECT_EQ(CountResources(Code("TEXT")), 3);
  EXPECT_EQ(HandleBytes(GetIndResource(Code("TEXT"), 1)), "from b");
  EXPECT_EQ(HandleBytes(GetIndResource(Code("TEXT"), 3)), "from a");
  // Index 0 answers no handle but leaves the result code at 0, unlike an index past the end, which
  // sets -192. A caller cannot rely on the code alone.
  EXPECT_EQ(GetIndResource(Code("TEXT"), 0), 0);
  EXPECT_EQ(ResError(), 0);
  EXPECT_EQ(GetIndResource(Code("TEXT"), 4), 0);
  EXPECT_EQ(ResError(), -192);

  Handle fromA = GetResource(Code("TEXT"), 128);
  UseResFile(ra);
  EXPECT_EQ(ResourceData("TEXT", 128), "from a");
  EXPECT_EQ(Get1Resource(Code("TEXT"), 200), 0);  // newer files are not searched
  EXPECT_EQ(ResError(), -192);
  UseResFile(rb);
  fromA = GetIndResource(Code("TEXT"), 3);
  // The resource belongs to a while b is current. Removal works only on the current file, so it is
  // refused with -196, and the handle stays a resource, which is why the next add is refused too.
  RmveResource(fromA);
  EXPECT_EQ(ResError(), -196);
  AddResource(fromA, Code("TEXT"), 300, nullptr);
  EXPECT_EQ(ResError(), -194);
  UseResFile(0);
  // This handle is new and not yet a resource, so the refusal comes from file 0, which takes no
  // additions.
  AddResource(HandleWith("x"), Code("TEXT"), 300, nullptr);
  EXPECT_EQ(ResError(), -194);
  UseResFile(999);
  EXPECT_EQ(ResError(), -193);

  UseResFile(rb);
  // The second call answers 130 although nothing was added under 129, so two numbers can be drawn
  // before either is used. Each type counts separately: PICT starts at 128.
  int16_t first = UniqueID(Code("TEXT")), second = UniqueID(Code("TEXT"));
  EXPECT_EQ(first, 129);
  EXPECT_EQ(second, 130);
  EXPECT_EQ(UniqueID(Code("PICT")), 128);

  CloseResFile(rb);  // the current file: the next older becomes current
  EXPECT_EQ(CurResFile(), ra);
  CloseResFile(ra);  // the oldest: none is current
  EXPECT_EQ(CurResFile(), 0);
  CloseResFile(ra);
  EXPECT_EQ(ResError(), -193);
}

// Fills the table to kMaxResourceFiles and asks for one more. The failed open must change neither
// the current file nor what a lookup counts across the open files.
TEST_F(ResourceManagerTest, The257thFileFailsAndLeavesTheOthersOpen) {
  std::string fork = BuildFork({{"TEXT", 1, "", 0, "kept"}});
  int16_t first = 0;
  for (int i = 0; i < kMaxResourceFiles; i++) {
    int16_t refnum = OpenPath(Fork("f" + std::to_string(i), fork));
    ASSERT_GT(refnum, 0) << i;
    if (i == 0) first = refnum;
  }
  int16_t last = CurResFile();
  EXPECT_EQ(OpenPath(Fork("f256", fork)), -1);
  EXPECT_EQ(ResError(), -37);
  EXPECT_EQ(CurResFile(), last);
  EXPECT_EQ(CountResources(Code("TEXT")), kMaxResourceFiles);
  UseResFile(first);
  EXPECT_EQ(ResourceData("TEXT", 1), "kept");
}

// A file on the test session's CD-ROM drive (KAVREL_CDROM_DRIVE) cannot be opened for writing:
// its update, only when something changed, fails as on a write-protected volume.
TEST_F(ResourceManagerTest, AReadOnlyFileFailsItsUpdateOnlyWhenChanged) {
  char drive[8];
  // The call returns 0 when the variable is not set, and the size it needs when the buffer is too
  // small. Both cases skip the test.
  DWORD n = GetEnvironmentVariableA("KAVREL_CDROM_DRIVE", drive, sizeof drive);
  if (n == 0 || n >= sizeof drive) GTEST_SKIP() << "no CD-ROM drive declared";
  std::string path = std::string(drive) + "\\disc-" + std::to_string(GetCurrentProcessId()) + ".rsrc";
  const std::string before = BuildFork(kFour);
  WriteWholeFile(path, before);
  int16_t refnum = OpenPath(path);  // asked for writing, opened for reading
  ASSERT_GT(refnum, 0);
  UpdateResFile(refnum);
  EXPECT_EQ(ResError(), 0);
  // Changing only the id from 128 to 140 touches the map alone, which is enough to make the next
  // update try to write.
  SetResInfo(GetResource(Code("TEXT"), 128), 140, nullptr);
  UpdateResFile(refnum);
  EXPECT_EQ(ResError(), kResWriteProtected);
  CloseResFile(refnum);
  EXPECT_EQ(ReadWholeFile(path), before);
  EXPECT_FALSE(PathExists(path + ".journal"));
  DeleteFileA(path.c_str());
}

// A purged handle stays valid but empty. Both a lookup and the memory layer's own reload fill that
// same handle again, so copies of the handle held elsewhere keep working.
TEST_F(ResourceManagerTest, APurgedResourceIsReadAgainIntoTheSameHandle) {
  ASSERT_GT(OpenPath(Fork("purge.rsrc", BuildFork({{"TEXT", 128, "", kResPurgeable, "purge me"},
                                                    {"TEXT", 129, "", 0, "not loaded"}}))), 0);
  Handle h = GetResource(Code("TEXT"), 128);
  CompactMem(UINT32_MAX);
  ASSERT_TRUE(IsHandleEmpty(h));
  EXPECT_EQ(GetResource(Code("TEXT"), 128), h);
  EXPECT_EQ(HandleBytes(h), "purge me");
  CompactMem(UINT32_MAX);
  EXPECT_TRUE(ReloadPurgedHandle(h));  // the memory layer's reload, as a lock makes it
  EXPECT_EQ(HandleBytes(h), "purge me");

  // With loading off, a lookup gives an empty handle, and SizeResource still answers 10, the
  // stored length. The switch is shared by later lookups, so it is turned on again before the
  // explicit load.
  SetResLoad(false);
  Handle unloaded = GetResource(Code("TEXT"), 129);
  EXPECT_TRUE(IsHandleEmpty(unloaded));
  EXPECT_EQ(SizeResource(unloaded), 10);
  SetResLoad(true);
  LoadResource(unloaded);
  EXPECT_EQ(HandleBytes(unloaded), "not loaded");
}

// Handle 0 owns nothing; a changed resource that is released, or disposed by its user, keeps its
// stored data; a changed purgeable resource is not purged before it is written.
TEST_F(ResourceManagerTest, ChangedResourcesAndHandleZero) {
  std::string path = Fork("changed.rsrc", BuildFork({{"TEXT", 128, "", kResPurgeable, "old purgeable"},
                                                     {"TEXT", 129, "", 0, "old released"},
                                                     {"TEXT", 130, "", 0, "old disposed"}}));
  ASSERT_GT(OpenPath(path), 0);
  EXPECT_EQ(HomeResFile(0), -1);
  EXPECT_EQ(ResError(), -192);
  SetResAttrs(0, kResProtected);
  EXPECT_EQ(ResError(), -192);
  ReleaseResource(0);
  EXPECT_EQ(ResError(), -192);
  EXPECT_EQ(SizeResource(0), -1);

  Handle purgeable = GetResource(Code("TEXT"), 128);
  SetHandleSize(purgeable, 3);
  memcpy(HandleLock(purgeable).Address(), "new", 3);
  ChangedResource(purgeable);
  Handle released = GetResource(Code("TEXT"), 129);
  // The size is set to 0 before the release, so if releasing wrote the change, the stored text
  // would come back empty after the reopening.
  SetHandleSize(released, 0);
  ChangedResource(released);
  ReleaseResource(released);
  Handle disposed = GetResource(Code("TEXT"), 130);
  ChangedResource(disposed);
  DisposeHandle(disposed);
  Handle other = HandleWith("someone else's");  // may take the disposed handle's number
  // The manager must notice that its handle was disposed and read the data afresh. Handing out the
  // remembered number could return the other block's text.
  EXPECT_EQ(ResourceData("TEXT", 130), "old disposed");
  EXPECT_EQ(HandleBytes(other), "someone else's");
  CompactMem(UINT32_MAX);
  EXPECT_FALSE(IsHandleEmpty(purgeable));
  UpdateResFile(CurResFile());
  ASSERT_EQ(ResError(), 0);
  CloseAllResFiles();
  ASSERT_GT(OpenPath(path), 0);
  EXPECT_EQ(ResourceData("TEXT", 128), "new");
  EXPECT_EQ(ResourceData("TEXT", 129), "old released");
  EXPECT_EQ(ResourceData("TEXT", 130), "old disposed");
  // The changed mark does not survive the update and reopening: only the stored attribute is left.
  EXPECT_EQ(GetResAttrs(GetResource(Code("TEXT"), 128)), kResPurgeable);
}

// A name list offset, a name offset or a data offset that would not fit its field is refused and
// changes nothing.
TEST_F(ResourceManagerTest, OffsetsThatWouldWrapAreRefused) {
  std::vector<ForkResource> many;
  // The name list follows the references, so its offset is 28 + 2 + 8 + 5458 * 12 = 65534. One
  // more 12-byte reference would make it 65546, past the 65535 that a 16-bit field can hold.
  for (int i = 0; i < 5458; i++) many.push_back({"MANY", static_cast<int16_t>(i), "", 0, "", false});
  std::string full = Fork("full.rsrc", BuildFork(many));
  ASSERT_EQ(Big16At(ReadWholeFile(full), Big32At(ReadWholeFile(full), 4) + 26), 65534);
  ASSERT_GT(OpenPath(full), 0);
  Handle extra = HandleWith("x");
  AddResource(extra, Code("MANY"), -1, nullptr);
  EXPECT_EQ(ResError(), -108);
  EXPECT_EQ(Count1Resources(Code("MANY")), 5458);
  // Attributes of 0 show that the refused add did not mark the map as changed. The handle also
  // stays with the caller, who disposes it below.
  EXPECT_EQ(GetResFileAttrs(CurResFile()), 0);
  DisposeHandle(extra);

  std::vector<ForkResource> named;
  // Each name takes 251 bytes with its length byte. The last one starts at 261 * 251 = 65511,
  // which fits, but a further name would start at 65762, which does not.
  for (int i = 0; i < 262; i++) named.push_back({"NAME", static_cast<int16_t>(i), std::string(250, 'a' + i % 26), 0, "", false});
  named.push_back({"NAME", 999, "", 0, "unnamed"});
  ASSERT_GT(OpenPath(Fork("names.rsrc", BuildFork(named))), 0);
  Handle unnamed = GetResource(Code("NAME"), 999);
  SetResInfo(unnamed, 999, Name(PString("late")));
  EXPECT_EQ(ResError(), -108);
  AddResource(HandleWith("y"), Code("NAME"), 1000, Name(PString("late")));
  EXPECT_EQ(ResError(), -108);

  // The slots take 5 and 4 + 16777215 bytes, so the data area ends at 16777224, above the 24-bit
  // limit of 16777215. The small resource must move there when it grows to two bytes, and its
  // offset would not fit.
  std::string big = Fork("big.rsrc", BuildFork({{"TEXT", 2, "", 0, "x"}, {"HUGE", 1, "", 0, std::string(0xFFFFFF, 'h')}}));
  const uint32_t bigLength = FileLength(big);
  ASSERT_GT(OpenPath(big), 0);
  Handle small = GetResource(Code("TEXT"), 2);
  SetHandleSize(small, 2);
  ChangedResource(small);
  UpdateResFile(CurResFile());
  EXPECT_EQ(ResError(), -34);
  EXPECT_EQ(FileLength(big), bigLength);
  // The changed mark stays after the refused update, so the new data is still known to be
  // unwritten.
  EXPECT_EQ(GetResAttrs(small), kResChanged);
}

// Forks made elsewhere may keep their reference lists in any order: a resource added to a list
// that lies before others moves every list after it.
TEST_F(ResourceManagerTest, AddingToAnEarlierListMovesEveryLaterList) {
  ForkShape reversed;
  reversed.listsInReverse = true;
  reversed.spareSlots = 1;
  std::string path = Fork("reversed.rsrc", BuildFork(kFour, reversed));
  ASSERT_GT(OpenPath(path), 0);
  AddResource(HandleWith("second list"), Code("STR#"), 2, Name(PString("added")));
  AddResource(HandleWith("a new type"), Code("NEWT"), 7, nullptr);
  AddResource(HandleWith("third text"), Code("TEXT"), 130, nullptr);
  ASSERT_EQ(ResError(), 0);
  // The same checks run twice: first on the map in memory, then after closing and reopening, which
  // shows that the moved lists were also written correctly.
  auto everyResource = [&] {
    for (const ForkResource& r : kFour) EXPECT_EQ(ResourceData(r.type.c_str(), r.id), r.data) << r.type << r.id;
    EXPECT_EQ(ResourceData("STR#", 2), "second list");
    EXPECT_EQ(ResourceData("NEWT", 7), "a new type");
    EXPECT_EQ(ResourceData("TEXT", 130), "third text");
    EXPECT_EQ(HandleBytes(Get1NamedResource(Code("STR#"), "added")), "second list");
    EXPECT_EQ(HandleBytes(Get1NamedResource(Code("TEXT"), "second")), "0123456789");
  };
  everyResource();
  CloseAllResFiles();
  ASSERT_GT(OpenPath(path), 0);
  everyResource();
}

TEST_F(ResourceManagerTest, IndexedStringsStayInsideTheirResource) {
  // The lengths are explicit because the data holds zero bytes. Some literals are split because a
  // hex escape takes in every hex digit after it: joined, \x01 and the letter a would be read as
  // one number.
  ASSERT_GT(OpenPath(Fork("strings.rsrc", BuildFork({
                {"STR#", 1, "", 0, std::string("\x00\x03\x03one\x03two\x05three", 16)},
                {"STR#", 2, "", 0, std::string("\x00\x05\x01" "a\x01" "b", 6)},  // a count beyond its strings
                {"STR#", 3, "", 0, std::string("\x00\x01\xC8" "abc", 6)},         // a length beyond the data
                {"STR#", 4, "", 0, std::string("\x00", 1)},
            }))),
            0);
  struct Case {
    // Resource 2 claims five strings but holds two, so index 3 is empty. Resource 3 claims 200
    // bytes with 3 present, resource 4 is too short for a count, and resource 9 does not exist.
    // Each must give an empty string.
    int16_t id, index;
    std::string text;
  } cases[] = {{1, 2, "two"}, {1, 3, "three"}, {1, 4, ""}, {1, 0, ""}, {2, 2, "b"}, {2, 3, ""},
               {3, 1, ""},    {4, 1, ""},      {9, 1, ""}};
  for (const Case& c : cases) {
    uint8_t buffer[256];
    // With this filling, a buffer left untouched would read as a string of 85 characters, so the
    // empty cases pass only if the length byte is really written.
    memset(buffer, 0x55, sizeof buffer);
    GetIndString(buffer, c.id, c.index);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 1), buffer[0]), c.text) << c.id << " " << c.index;
  }
}

// WriteResource, SetResourceSize and WritePartialResource leave a whole file at once, without
// waiting for the update: a copy of it opens with their data.
TEST_F(ResourceManagerTest, WritingOneResourceLeavesAWholeFile) {
  std::string path = Fork("now.rsrc", BuildFork(kFour));
  ASSERT_GT(OpenPath(path), 0);
  auto copyReads = [&](const char* type, int16_t id) {
    std::string copy = scratch.File("copy.rsrc");
    WriteWholeFile(copy, ReadWholeFile(path));
    int16_t current = CurResFile();
    int16_t refnum = OpenPath(copy, true);
    std::string data = refnum > 0 ? HandleBytes(Get1Resource(Code(type), id)) : "<not a fork>";
    // Closing matters because opening a path that is already open answers the existing refnum, and
    // the next check would then see the old copy. The open also changed the current file, so that
    // is put back afterwards.
    if (refnum > 0) CloseResFile(refnum);
    UseResFile(current);
    return data;
  };
  Handle h = GetResource(Code("TEXT"), 128);
  const std::string grown(100, 'w');
  SetHandleSize(h, 100);
  memcpy(HandleLock(h).Address(), grown.data(), 100);
  ChangedResource(h);
  WriteResource(h);
  ASSERT_EQ(ResError(), 0);
  EXPECT_EQ(GetResAttrs(h), 0);
  EXPECT_EQ(copyReads("TEXT", 128), grown);
  EXPECT_EQ(copyReads("PICT", 501), kFour[2].data);

  Handle digits = GetResource(Code("TEXT"), 129);
  // Three bytes at offset 3 replace 345. The range must end inside the resource: 8 + 3 = 11 passes
  // its 10 bytes, so the next write is refused with -189.
  WritePartialResource(digits, 3, "ABC", 3);
  ASSERT_EQ(ResError(), 0);
  EXPECT_EQ(copyReads("TEXT", 129), "012ABC6789");
  WritePartialResource(digits, 8, "ABC", 3);
  EXPECT_EQ(ResError(), -189);
  char read[4] = {};
  // 7 + 3 = 10 ends exactly at the last byte and is allowed, while starting at 8 gives -190. The
  // fourth byte of the array stays zero and ends the string.
  ReadPartialResource(digits, 7, read, 3);
  EXPECT_EQ(ResError(), 0);
  EXPECT_STREQ(read, "789");
  ReadPartialResource(digits, 8, read, 3);
  EXPECT_EQ(ResError(), -190);

  SetResourceSize(digits, 4);  // in its slot
  ASSERT_EQ(ResError(), 0);
  EXPECT_EQ(copyReads("TEXT", 129), "012A");
  SetResourceSize(digits, 20);  // moved: a slot of 20 bytes at the end of the data area
  ASSERT_EQ(ResError(), 0);
  EXPECT_EQ(copyReads("TEXT", 129).size(), 20u);
  // The resource written earlier is read once more, since moving the other slot also moved the map
  // and must not disturb its neighbours.
  EXPECT_EQ(copyReads("TEXT", 128), grown);
}

// The type in the fork header wins over the file name: a fork named .jpg answers SAVE, and only a
// file that is not a fork falls back to its extension.
TEST_F(ResourceManagerTest, AFilesTypeAndCreatorComeFromItsForkHeader) {
  std::string other = Fork("other.rsrc", BuildFork({}));
  int16_t current = OpenPath(other);
  ForkShape shape;
  shape.fileType = "SAVE";
  shape.creator = "MRVA";
  std::string path = Fork("picture.jpg", BuildFork(kFour, shape));
  FileSpec spec = FileSpec::FromOSPath(path.c_str());
  EXPECT_EQ(spec.GetFileType(), Code("SAVE"));
  EXPECT_EQ(spec.GetFileCreator(), Code("MRVA"));
  spec.SetFileType(Code("DOCU"));
  EXPECT_EQ(spec.GetFileType(), Code("DOCU"));
  // Setting the type rewrites the four bytes at 82 and leaves the creator in the next four.
  EXPECT_EQ(ReadWholeFile(path).substr(82, 8), "DOCUMRVA");
  EXPECT_EQ(CurResFile(), current);  // asking leaves the current file as it was
  EXPECT_EQ(FindResFileByPath(path.c_str()), -1);
  FileSpec plain = FileSpec::FromOSPath(Fork("photo.jpg", "not a fork").c_str());
  EXPECT_EQ(plain.GetFileType(), Code("JPEG"));
}

TEST_F(ResourceManagerTest, GraphicsFetchesItsResourcesThroughGetResource) {
  // The pattern list is a two-byte count of 1 followed by one pattern of eight bytes.
  const std::string patterns = std::string("\x00\x01", 2) + std::string(8, '\x0F');
  ASSERT_GT(OpenPath(Fork("patterns.rsrc", BuildFork({{"PAT#", 128, "", 0, patterns}}))), 0);
  Handle h = FetchResource(kPatternListResource, 128);
  // Equal handles show that the fetch shares the manager's own copy. A caller must therefore not
  // dispose it as if it were private.
  EXPECT_EQ(h, GetResource(Code("PAT#"), 128));
  EXPECT_EQ(HandleBytes(h), patterns);
  EXPECT_EQ(FetchResource(kColorTableResource, 128), 0);
}

}  // namespace
