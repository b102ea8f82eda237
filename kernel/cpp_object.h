// CppObject: the native peer of a language object, with its kind predicates, life cycle and stream protocol.
#pragma once

#include <cstdint>

#include "kernel/value.h"

// Native code tells a peer's kind by these predicates: each class answers true for its own kind
// and its bases' kinds. The stream operations that a class lacks raise kernel error 47.
class CppObject {
 public:
  CppObject() = default;
  CppObject(const CppObject&) = delete;
  CppObject& operator=(const CppObject&) = delete;

  // --- kind predicates, in table order ---
  virtual bool IsCppObject() const { return true; }
  virtual bool IsBhvDrag() const { return false; }
  virtual bool IsBhvDragAndDrop() const { return false; }
  virtual bool IsBhvGrow() const { return false; }
  virtual bool IsStream() const { return IsInputStream() || IsOutputStream(); }
  virtual bool IsInputStream() const { return false; }
  virtual bool IsSpareKind6() const { return false; }
  virtual bool IsOutputStream() const { return false; }
  virtual bool IsObjFile() const { return false; }
  virtual bool IsSpareKind9() const { return false; }
  virtual bool IsObjInputHandle() const { return false; }
  virtual bool IsInputStreamString() const { return false; }
  virtual bool IsObjOutputHandle() const { return false; }
  virtual bool IsObjInterface() const { return false; }
  virtual bool IsObjBehavior() const { return false; }
  virtual bool IsGrafPort() const { return false; }
  virtual bool IsOffscreen() const { return false; }
  virtual bool IsObjWindow() const { return false; }
  virtual bool IsSpareKind18() const { return false; }
  virtual bool IsObjChoice() const { return false; }
  virtual bool IsObjCheckbox() const { return false; }
  virtual bool IsObjTable() const { return false; }
  virtual bool IsObjCaption() const { return false; }
  virtual bool IsObjPlainText() const { return false; }
  virtual bool IsObjText() const { return false; }
  virtual bool IsSpareKind25() const { return false; }
  virtual bool IsObjMovie() const { return false; }
  virtual bool IsObjScrollSystem() const { return false; }
  virtual bool IsObjPicture() const { return false; }
  virtual bool IsCloneTextWindow() const { return false; }
  virtual bool IsObjMenu() const { return false; }
  virtual bool IsTextUndo() const { return false; }
  virtual bool IsTextStyle() const { return false; }
  virtual bool IsStyleTableEntry() const { return false; }
  virtual bool IsLexerHandler() const { return false; }
  virtual bool IsLexer() const { return false; }
  virtual bool IsLexerTrans() const { return false; }
  virtual bool IsLexerTransChar() const { return false; }
  virtual bool IsLexerTransCharset() const { return false; }
  virtual bool IsLexerTransPred() const { return false; }
  virtual bool IsLexerTransString() const { return false; }
  virtual bool IsCharset() const { return false; }
  virtual bool IsLexerState() const { return false; }
  virtual bool IsSpareKind43() const { return false; }
  virtual bool IsSpareKind44() const { return false; }
  virtual bool IsSpareKind45() const { return false; }

  // --- life cycle ---
  // Frees the object; the collector calls it when the last "cpp object" value to it dies.
  virtual void Destroy();
  // Marks the Values the object keeps; overrides call it first.
  virtual void Mark();
  // Binds the object to the current object; overrides begin with it.
  virtual void Open();
  virtual void Close() {}
  // Detaches the object from its language object, then destroys it.
  virtual void DestroyC();
  // The value of parent as seen from the bound instance.
  virtual Value GetParent();
  // An option for the bound instance, from its configurations (SearchObjectProperty).
  virtual Value SearchProperty(Value symbol);

  // --- stream protocol: positions, lengths and counts unsigned; characters -1 at the end ---
  virtual void SetStreamPos(uint32_t position);
  virtual uint32_t GetStreamPos();
  virtual bool EndOfStream();
  virtual int16_t ReadChar();
  virtual int16_t PeekChar();
  virtual uint32_t ReadBlock(void* buffer, uint32_t count);
  virtual void MoveStreamPos(int32_t delta);
  virtual void SkipChar();
  virtual uint32_t GetStreamLength();
  virtual uint32_t GetStreamRemaining();
  virtual void WriteChar(uint8_t byte);
  virtual void WriteBlock(const void* buffer, uint32_t count);
  // Writes each carriage return as carriage return and line feed.
  virtual void WriteBlockCrLf(const void* buffer, uint32_t count);
  virtual void FlushStream() {}

  // --- spare hooks ---
  virtual void SpareHook1() {}
  virtual void SpareHook2() {}
  virtual void SpareHook3() {}
  virtual void SpareHook4(Value) {}
  virtual void SpareHook5(Value, Value) {}

  Value name = NIL;
  Value boundInstance = NIL;  // the language object whose peer this is

 protected:
  virtual ~CppObject() = default;
};
