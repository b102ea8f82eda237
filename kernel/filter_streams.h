// Character-set filters over another stream: PC-Stream checks Windows text against the Mac
// character set, Mac-Stream converts between Mac OS Roman and Windows-1252.
#pragma once

#include <cstdint>

#include "kernel/cpp_object.h"
#include "kernel/value.h"

// The symbol a filter throws to, with the code of a character it cannot pass.
extern Value BadCharacterTag;

// Passes positions and lengths to its target; reading and writing are its subclasses'. Without a
// target every operation is kernel error 47.
class FilterStream : public CppObject {
 public:
  void SetTarget(CppObject* target) { target_ = target; }
  // The target becomes the native peer of the object in slot stream, looked up at every use so
  // that a destroyed target is kernel error 69 rather than a dangling stream.
  void Open() override;

  bool IsInputStream() const override { return true; }
  bool IsOutputStream() const override { return true; }
  void Mark() override;
  void SetStreamPos(uint32_t position) override { Target()->SetStreamPos(position); }
  uint32_t GetStreamPos() override { return Target()->GetStreamPos(); }
  bool EndOfStream() override { return Target()->EndOfStream(); }
  uint32_t GetStreamLength() override { return Target()->GetStreamLength(); }

 protected:
  CppObject* Target();
  // The target when it still has its native peer, else null; never raises.
  CppObject* LiveTarget();
  Value TargetObject() const { return targetObject_; }

 private:
  CppObject* target_ = nullptr;
  Value targetObject_ = NIL;  // the language object whose peer is the target, when opened
};

// Windows-1252 text passes unchanged; a character without a Mac OS Roman equivalent is refused.
class PCStream : public FilterStream {
 public:
  int16_t ReadChar() override;
  int16_t PeekChar() override;
  uint32_t ReadBlock(void* buffer, uint32_t count) override;
  void WriteChar(uint8_t byte) override;
  void WriteBlock(const void* buffer, uint32_t count) override;
};

// Reads Mac OS Roman from its target as Windows-1252 and writes Windows-1252 to it as Mac OS Roman.
class MacStream : public FilterStream {
 public:
  int16_t ReadChar() override;
  int16_t PeekChar() override;
  uint32_t ReadBlock(void* buffer, uint32_t count) override;
  void WriteChar(uint8_t byte) override;
  void WriteBlock(const void* buffer, uint32_t count) override;
};
