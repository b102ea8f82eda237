// The resource primitives of module Interfac/Resource: the resource manager for the application,
// the printed form of resource values, and the class obj-resfork.
#pragma once

#include <cstdint>

#include "kernel/value.h"
#include "storage/obj_file.h"

// Turns a nonzero result code into a kernel error: -43 is 31, -48 is 33, -47 and -49 are 38, -35,
// -44 and -46 are 45, -33 and -34 are 46, each with the culprit given; any other code is 36 with
// the code. 0 returns.
void MapResError(Value culprit, int16_t code);

// The native object of obj-resfork: a file stream that cannot be opened. Opening and every stream
// operation but flushing are kernel error 47.
class ObjResfork : public ObjFile {
 public:
  void Open() override;
  void SetStreamPos(uint32_t position) override;
  uint32_t GetStreamPos() override;
  bool EndOfStream() override;
  int16_t ReadChar() override;
  int16_t PeekChar() override;
  uint32_t ReadBlock(void* buffer, uint32_t count) override;
  uint32_t GetStreamLength() override;
  void WriteChar(uint8_t byte) override;
  void WriteBlock(const void* buffer, uint32_t count) override;
  void FlushStream() override {}

  int16_t refnum = -1;
};

// The resource type's printer, the primitives and the class; the module's init hook calls it.
void DefineResourcePrimitives(class Module& module);
// The class obj-resfork, kept alive by the module.
void MarkResourcePrimitives();
