// Streams over memory: input from a handle or a block of memory, output into a growing handle.
#pragma once

#include <cstdint>

#include "kernel/cpp_object.h"
#include "kernel/heap.h"
#include "kernel/pin_table.h"
#include "kernel/value.h"

// Reads the bytes of a handle, kept locked while the stream lives, or of a block of memory.
class ObjInputHandle : public CppObject {
 public:
  ObjInputHandle() = default;
  // Unlocks the handle and, when the dispose flag is set, disposes it (through its handle value
  // when it has one).
  ~ObjInputHandle() override;

  // Reads the handle value in slot handle (disposed at the end when slot dispose-handle? is
  // true), else the memory of the pointer value in slot pointer, slot pointer-size bytes long.
  void Open() override;
  void Mark() override;

  // Position 0 over the whole handle; the handle is locked (unless empty) and not disposed.
  void FromHandle(Handle h);
  // Position 0 over count bytes at address; nothing is locked or freed.
  void FromPointer(const void* address, uint32_t count);
  // The stream disposes its handle when it ends.
  void SetDisposeHandle(bool dispose) { dispose_ = dispose; }

  bool IsInputStream() const override { return true; }
  bool IsObjInputHandle() const override { return true; }
  void SetStreamPos(uint32_t position) override;
  uint32_t GetStreamPos() override { return position_; }
  bool EndOfStream() override { return position_ >= size_; }
  int16_t ReadChar() override;
  int16_t PeekChar() override;
  uint32_t ReadBlock(void* buffer, uint32_t count) override;
  uint32_t GetStreamLength() override { return size_; }

 private:
  void Release();
  void FromHandleValue(Value handle, bool dispose);
  void FromPointerValue(Value pointer, Value size);

  uint32_t position_ = 0;
  uint32_t size_ = 0;
  const uint8_t* data_ = nullptr;
  Handle handle_ = 0;
  ValuePin handleValue_;     // the language handle value the stream was opened on, or nil
  Value memoryValue_ = NIL;  // the pointer value whose memory is read, kept alive with the stream
  bool dispose_ = false;
};

// Writes into a handle that grows as needed; a new stream has an empty handle.
class ObjOutputHandle : public CppObject {
 public:
  ObjOutputHandle();
  // Disposes the handle the stream still holds, through its handle value when it has one.
  ~ObjOutputHandle() override;

  bool IsOutputStream() const override { return true; }
  bool IsObjOutputHandle() const override { return true; }
  // Moves the write position within the capacity.
  void SetStreamPos(uint32_t position) override;
  uint32_t GetStreamPos() override { return length_; }
  bool EndOfStream() override { return true; }
  void WriteChar(uint8_t byte) override;
  void WriteBlock(const void* buffer, uint32_t count) override;

  // get-handle: the handle, sized to the length written and unlocked, as a handle value that the
  // stream keeps and disposes when it ends. Writing afterwards is kernel error 47.
  Value GetHandleValue();
  // The handle, sized to the length written and unlocked; the caller owns it and the stream holds
  // none afterwards. Writing afterwards is kernel error 47.
  Handle RemoveHandle();

 private:
  void Grow(uint32_t needed);
  void Finish();

  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
  uint8_t* data_ = nullptr;
  Handle handle_ = 0;
  ValuePin handleValue_;
  bool finished_ = false;  // get-handle or remove-handle has taken the memory
};
