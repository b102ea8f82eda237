// The exceptions by which throw, catch and quit travel through native code.
#pragma once

#include "kernel/value.h"

// The end of the program in order: the exit hooks run, then the memory is released.
struct KEr_Quit {};

// A language throw: the tag and the value it carries. The C++ runtime keeps the object it throws
// (and one an exception_ptr keeps) where the collector does not look, while unwind-protect's
// cleanup, a with's close or a handler run language code before a catch takes the throw; so every
// live one is on a list whose values the collector marks and keeps in place (MarkThrowsInFlight).
// Only the main thread throws them.
struct KEr_Thrower {
  KEr_Thrower(Value t, Value v) : tag(t), value(v) { Enlist(); }
  KEr_Thrower(const KEr_Thrower& other) : tag(other.tag), value(other.value) { Enlist(); }
  KEr_Thrower& operator=(const KEr_Thrower& other) {
    tag = other.tag;
    value = other.value;
    return *this;
  }
  ~KEr_Thrower();

  Value tag;
  Value value;

 private:
  void Enlist();
  KEr_Thrower* previous_ = nullptr;
  KEr_Thrower* next_ = nullptr;
  friend void MarkThrowsInFlight();
};

// Marks the tag and value of every live throw.
void MarkThrowsInFlight();

// An error raised while the previous error is being printed.
struct KEr_Printing {};
