// The picture file: one temporary record database per process holding the pictures of styled
// texts, each distinct picture of a text once as a 'PICT' record. Texts refer to a picture by its
// record id and never share one: a text stores its own copy, so that removing a picture from one
// text leaves every other text's pictures alone.
//
// The file is made at the first picture stored, in the temporary folder with file type 'TMP ' and
// the application's creator (LISP without one), and lives until DeletePictureFile, which the text
// module's exit hook calls. Storing opens the file's database for writing: while another database
// is in use by a write or by a copy that calls the language, that is kernel error 38.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/heap.h"

struct StoredPicture {
  int32_t id;
  int16_t width;   // the picture's frame and a 2-pixel border on each side
  int16_t height;
};

// The stored picture among textIds (the pictures a text's records use) that holds the same bytes,
// else a copy of the picture stored under a new id. A picture whose frame cannot be read takes 4 by
// 4. Kernel error 60 for an empty handle; the record database's errors.
StoredPicture StorePicture(Handle picture, const std::vector<int32_t>& textIds);
// The stored picture's data, loaded; the file owns the handle. 0 when there is none.
Handle StoredPictureData(int32_t id);
// Removes a stored picture from the file; the text calls it when none of its records uses it.
void RemoveStoredPicture(int32_t id);
// Closes the file without writing it back and deletes it; nothing when there is none.
void DeletePictureFile();
// The file's path; empty before the first picture is stored.
std::string PictureFilePath();
