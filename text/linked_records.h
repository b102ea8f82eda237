// A styled text's linked-object records: the characters that an embedded picture, blank space or
// language object occupies, kept in start order in one raw block of the heap (a 4-byte size word,
// then the records). The state is private; linked_records.cpp alone changes it.
#pragma once

#include <cstdint>

#include "kernel/object.h"

// Flags of a linked-object record.
constexpr uint8_t kLinkedNoPicture = 1;    // a language object or a blank space
constexpr uint8_t kLinkedTextVisible = 2;  // takes no room: its characters are laid out as text

// One entry of the linked-object buffer: the characters [start, end) that an embedded picture,
// blank space or language object occupies.
struct LinkedObjectRecord {
  int32_t start;
  int32_t end;
  Value object;     // NIL for pictures and blank spaces
  int32_t pictureId;  // of the picture's 'PICT' record; 0 when not a picture
  int16_t height;
  int16_t width;
  uint8_t alignment;  // vertical alignment kind: 0 top, 1 centred, 2 bottom, 3 base line
  uint8_t flags;
};
// Bytes of a record in the buffer, after the buffer's 4-byte size word.
constexpr uint32_t kLinkedRecordSize = 22;

class LinkedRecords {
 public:
  uint16_t Count() const { return count_; }
  LinkedObjectRecord At(uint32_t i) const;
  // Marks the block and the records' language objects.
  void Mark() const;

  void Set(uint32_t i, const LinkedObjectRecord& record);
  // Inserts a record in start order, before the first record ending after its start; answers its
  // index. The memory error when the buffer holds as many as it can.
  uint32_t Insert(const LinkedObjectRecord& record);
  // Takes record i out and answers it.
  LinkedObjectRecord Remove(uint32_t i);
  // A view opening holds none.
  void ForgetOnOpen();
  // Drops the block and every record, telling no one.
  void Clear();

 private:
  Value block_ = NIL;
  uint16_t capacity_ = 0;
  uint16_t count_ = 0;
};
