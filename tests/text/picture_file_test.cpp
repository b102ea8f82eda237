// The picture file: a picture stored once per text, kept while another record uses it, sized by
// its frame and border, and deleted by the exit hook's work.
#include <gtest/gtest.h>

#include <string>

#include "storage/database.h"
#include "storage/file_spec.h"
#include "tests/support/resource_support.h"
#include "tests/support/style_resource_support.h"
#include "text/picture_file.h"

namespace {

// The record type that StoredCount counts in the picture file's database.
const OSType kPict = FourCharCode("PICT");

// A picture of version 1 with its frame (top, left, bottom, right) and an end code.
std::string Picture(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  // The frame follows the leading size word in the order top, left, bottom, right, so Picture(0,
  // 0, 20, 30) is 20 high and 30 wide.
  return Big16(14) + Big16(top) + Big16(left) + Big16(bottom) + Big16(right) + "\x11\x01\xFF\x00";
}

class PictureFileTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    QuietErrors();
  }
  void TearDown() override {
    // Runs after each case, also the one that has already deleted the file, and comes before the
    // destruction of `scratch`, the folder that holds it.
    DeletePictureFile();
    KernelTest::TearDown();
  }
  // Answers -1 when no opened database has the file's path, which keeps that apart from an open
  // file with 0 records.
  int32_t StoredCount() {
    Database* db = FindOpenedDatabase(FileSpec::FromOSPath(PictureFilePath().c_str()).GetValue());
    return db ? CountRecords(kPict, db) : -1;
  }
  ScratchFolder scratch;
};

TEST_F(PictureFileTest, OncePerTextAndKeptForItsOtherTexts) {
  Handle picture = HandleWith(Picture(0, 0, 20, 30));
  const StoredPicture first = StorePicture(picture, {});
  // The border adds 4 to each dimension of the frame: 30 + 4 wide, 20 + 4 high.
  EXPECT_EQ(first.width, 34);
  EXPECT_EQ(first.height, 24);
  ASSERT_EQ(PictureFilePath().rfind(scratch.Path(), 0), 0u) << "in the temporary folder: " << PictureFilePath();
  FileSpec spec = FileSpec::FromOSPath(PictureFilePath().c_str());
  EXPECT_EQ(spec.GetFileType(), FourCharCode("TMP "));
  EXPECT_EQ(spec.GetFileCreator(), FourCharCode("LISP")) << "no application creator";

  Handle other = HandleWith(Picture(0, 0, 5, 5));
  // The list holds the ids that the text already uses. This picture differs from the one under
  // first.id, so it gets a record of its own.
  const StoredPicture otherOfText = StorePicture(other, {first.id});
  // The match goes by content: first.id comes second in the list and is still the one answered, so
  // the count stays at 2.
  EXPECT_EQ(StorePicture(picture, {otherOfText.id, first.id}).id, first.id) << "the same text stores it once";
  EXPECT_EQ(StoredCount(), 2);

  // With an empty list there is nothing to share, so the same bytes are stored again as a third
  // record.
  const StoredPicture secondText = StorePicture(picture, {});
  EXPECT_NE(secondText.id, first.id) << "another text stores its own";
  EXPECT_EQ(StoredCount(), 3);

  RemoveStoredPicture(secondText.id);
  EXPECT_EQ(StoredCount(), 2);
  EXPECT_EQ(HandleBytes(StoredPictureData(first.id)), Picture(0, 0, 20, 30)) << "the first text keeps its own";
  EXPECT_EQ(StoredPictureData(secondText.id), 0);
  DisposeHandle(picture);
  DisposeHandle(other);
}

TEST_F(PictureFileTest, UnreadableFramesAndEmptyHandles) {
  // At the places where Picture puts its frame, these bytes give a bottom less than the top and a
  // right of 0, less than the left. No usable size results, and only the border's 4 x 4 remains.
  Handle png = HandleWith("\x89PNG\r\n\x1a\n" + std::string(8, '\0'));
  const StoredPicture stored = StorePicture(png, {});
  EXPECT_EQ(stored.width, 4);
  EXPECT_EQ(stored.height, 4);
  Handle empty = NewHandleOrError(0);
  // An empty handle raises an error even when the text already has a stored picture to compare
  // with.
  EXPECT_EQ(QuietErrorOf([&] { StorePicture(empty, {stored.id}); }).code, 60);
  DisposeHandle(png);
  DisposeHandle(empty);
}

TEST_F(PictureFileTest, DeletingClosesAndRemovesTheFile) {
  Handle picture = HandleWith(Picture(0, 0, 1, 1));
  StorePicture(picture, {});
  // Copied before the deletion, since PictureFilePath answers "" afterwards.
  const std::string path = PictureFilePath();
  EXPECT_TRUE(PathExists(path));
  DeletePictureFile();
  EXPECT_FALSE(PathExists(path));
  EXPECT_EQ(PictureFilePath(), "");
  DeletePictureFile();  // nothing the second time
  DisposeHandle(picture);
}

}  // namespace
