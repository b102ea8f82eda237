// The picture file: pictures of styled texts stored once per text in a temporary record database.
#include "text/picture_file.h"

#include "graphics/image.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "storage/application_creator.h"
#include "storage/database.h"
#include "storage/obj_file.h"

namespace {

// Keeps pictures as records of a database that the first store opens. StorePicture looks through
// the text's own pictures for equal bytes and adds a copy only when none matches. The open
// database and its path are shared by the functions here until DeletePictureFile drops both.
constexpr OSType kPictureType = FourCharCode("PICT");
constexpr OSType kPictureFileType = FourCharCode("TMP ");
constexpr int16_t kBorder = 4;  // 2 pixels on each side of the frame
const uint8_t kEmptyName[] = {0};

Database* pictureFile = nullptr;
std::string pictureFilePath;

Database* OpenPictureFile() {
  if (pictureFile) return pictureFile;
  Value creator = ApplicationCreator();
  if (GetTag(creator) != TAG_STRING) creator = NewStringCopy("LISP");
  Value pathname = CreateDatabaseFile(NIL, StringToOSType(creator), kPictureFileType);
  pictureFile = OpenDatabase(pathname, true);
  pictureFilePath = pictureFile->GetOSPath();
  return pictureFile;
}

StoredPicture SizedPicture(int32_t id, Handle data) {
  const Rect frame = GetImageHandleFrame(data);
  // A frame 100 wide and 50 high is stored as 104 by 54.
  return StoredPicture{id, static_cast<int16_t>(frame.right - frame.left + kBorder),
                       static_cast<int16_t>(frame.bottom - frame.top + kBorder)};
}

}  // namespace

StoredPicture StorePicture(Handle picture, const std::vector<int32_t>& textIds) {
  HLock(picture);  // kernel error 60 for an empty handle
  HUnlock(picture);
  Database* db = OpenPictureFile();
  for (int32_t id : textIds) {
    Handle stored = StoredPictureData(id);
    if (stored && EqualHandles(stored, picture)) return SizedPicture(id, stored);
  }
  const int32_t id = UniqueRecordID(kPictureType, {db});
  // The copy is held by its owner until AddRecord succeeds, so an error on the way does not leak
  // it; Release then leaves the handle to the database.
  OwnedHandle copy(CopyHandle(picture));
  if (!copy.Get()) RaiseError(kErrMemory, NIL);
  const StoredPicture sized = SizedPicture(id, copy.Get());
  AddRecord(copy.Get(), kPictureType, id, kEmptyName, db);
  Handle added = copy.Release();
  // Written before it becomes purgeable, so that the data can be read back from the file.
  WriteRecord(added);
  SetRecordPurgeable(added);
  UpdateDatabase(db);
  return sized;
}

Handle StoredPictureData(int32_t id) {
  // Before the first store there is no file, and asking for a picture does not make one.
  return pictureFile ? GetRecord(kPictureType, id, pictureFile, RecordLoad::kLoad) : 0;
}

void RemoveStoredPicture(int32_t id) {
  Handle stored = StoredPictureData(id);
  if (!stored) return;
  // Once out of the database the handle belongs to the caller, which disposes of it.
  RemoveRecord(stored);
  DisposeHandle(stored);
}

void DeletePictureFile() {
  if (!pictureFile) return;
  Database* db = pictureFile;
  // Cleared before the close, so that an error there leaves no pointer to a closing database.
  pictureFile = nullptr;
  CloseDatabase(db, CloseUpdate::kSkip);
  FileSpec::FromOSPath(pictureFilePath.c_str()).RemoveFile(RaiseMode::kQuiet);
  pictureFilePath.clear();
}

std::string PictureFilePath() { return pictureFilePath; }
