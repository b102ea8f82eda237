// Pathnames: language pathnames and Windows path strings, converted lazily, and file-name patterns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/value.h"

// A language pathname is nil, a string, or a list of strings (volume, folders, file), symbols
// (logical folders, standing for their value) and nested lists (standing for their elements).
// Pathname holds it together with the Windows path string of the same file; at least one of the
// two is valid, and the other is made from it when it is asked for.
class Pathname {
 public:
  static constexpr size_t kMaxOSPath = 1023;  // characters of a path string, without its ending zero

  Pathname() = default;  // holds nil
  virtual ~Pathname() = default;
  Pathname(const Pathname&) = default;
  Pathname& operator=(const Pathname&) = default;

  static Pathname FromValue(Value v);
  // Kernel error 2 with the text when it is longer than kMaxOSPath characters.
  static Pathname FromOSPath(const char* path);

  virtual void SetValue(Value v);
  // Kernel error 2 with the text when it is longer than kMaxOSPath characters: a path cut short
  // would name another file. Nothing changes then.
  virtual void SetOSPath(const char* path);
  // The pathname; made from the path string when stale (a list of strings).
  virtual Value GetValue();
  // Whether the pathname is nil, without making the value: code that runs before the kernel's
  // memory exists names files by their path strings alone.
  bool IsNil() const { return valueValid_ ? value_ == NIL : osPath_[0] == 0; }
  // The path string, valid while the Pathname lives and is not changed; made from the value when
  // stale, with the errors of AppendPathElements.
  virtual const char* GetOSPath();

  // Both values valid: the same value is equal, nil on one side unequal; otherwise the path
  // strings compared without regard to case, with regard to accents.
  bool Equal(Pathname& other);
  // Marks the value for the collector; a Pathname kept outside the native stack needs it.
  void Mark() const;

 private:
  void BuildOSPath();
  void AppendPathElements(Value v, int depth);
  void AppendText(const char* text, size_t length);

  Value value_ = NIL;
  char osPath_[kMaxOSPath + 1] = "";
  int16_t length_ = 0;
  bool valueValid_ = true;
  bool osPathValid_ = false;
};

// The list of strings that a path string names: "C:\Windows\" gives ("C:" "Windows"), "C:Temp"
// ("C:" "Temp"), "\\server\share" ("" "server" "share"); the empty string gives nil.
Value ParseOSPath(const char* path);

// Wildcard match of a file name, without regard to case: '*' any run, '?' any one character,
// ';' between alternative patterns; a name without extension matches a pattern ending in ".*".
bool MatchFilename(const char* name, const char* pattern);
