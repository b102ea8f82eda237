// The record-database engine on real files: purged records reloaded by their owner, the printed
// form of records, and the type and creator kept in a database's header.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/kstring.h"
#include "kernel/pointer_type.h"
#include "storage/database.h"
#include "storage/typed_files.h"
#include "tests/support/database_support.h"

namespace {

TEST_F(DatabaseTest, PurgedRecordsAreLoadedAgainByTheirOwner) {
  Eval("(create-database PATH)", "purge.db");
  Database* db = OpenDatabase(Path("purge.db"), true);
  Handle h = NewHandle(3);
  memcpy(HLock(h), "abc", 3);
  HUnlock(h);
  AddRecord(h, FourCharCode("DATA"), 1, CountedString("one").Bytes(), db);
  UpdateDatabase(db);
  SetRecordPurgeable(h);
  CompactMem(UINT32_MAX);
  ASSERT_TRUE(IsHandleEmpty(h));
  EXPECT_EQ(GetRecordSize(h), 3);
  ASSERT_TRUE(ReloadPurgedHandle(h));
  EXPECT_EQ(std::string(static_cast<char*>(HLock(h)), 3), "abc");
  HUnlock(h);

  char text[256];
  Value record = NewRecordValue(h);
  FormatPointer(text, sizeof text, record);
  char expected[256];
  snprintf(expected, sizeof expected, "<record %x DATA 1 \"one\" %x of size 3>", h, h);
  EXPECT_STREQ(text, expected);
  ReleaseRecord(h, RecordRelease::kDispose);
  FormatPointer(text, sizeof text, record);
  snprintf(expected, sizeof expected, "<record %x disposed>", h);
  EXPECT_STREQ(text, expected);
  CloseDatabase(db, CloseUpdate::kSkip);
  EXPECT_EQ(OpenDatabases, nullptr);
}

// A database named like a picture keeps its type and creator in its header: read from the file,
// or through the stream of the database that is current, and written into the header.
TEST_F(DatabaseTest, TypeAndCreatorComeFromTheHeader) {
  Eval("(create-database PATH :creator \"ABCD\" :type \"DBAS\")", "data.jpg");
  FileSpec spec = FileSpec::FromOSPath(scratch.File("data.jpg").c_str());
  EXPECT_EQ(spec.GetFileType(), FourCharCode("DBAS"));
  EXPECT_EQ(spec.GetFileCreator(), FourCharCode("ABCD"));
  spec.SetFileType(FourCharCode("NEWT"));
  EXPECT_EQ(spec.GetFileType(), FourCharCode("NEWT"));
  Database* db = OpenDatabase(Path("data.jpg"), true);
  EXPECT_NE(FindObjFileBySpec(spec), nullptr);
  spec.SetFileCreator(FourCharCode("WXYZ"));
  EXPECT_EQ(spec.GetFileCreator(), FourCharCode("WXYZ"));
  CloseDatabase(db, CloseUpdate::kUpdate);
  EXPECT_EQ(spec.GetFileCreator(), FourCharCode("WXYZ"));
  EXPECT_TRUE(IsDatabaseFile(spec));
  WriteWholeFile(scratch.File("plain.jpg"), std::string(400, 'x'));
  FileSpec plain = FileSpec::FromOSPath(scratch.File("plain.jpg").c_str());
  EXPECT_EQ(plain.GetFileType(), FourCharCode("JPEG"));
}

}  // namespace
