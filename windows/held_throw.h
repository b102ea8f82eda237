// A throw held back while a destruction runs to its end.
#pragma once

#include <exception>

#include "kernel/exceptions.h"
#include "kernel/pin_table.h"

// The first throw out of the parts of a destruction, held while the destruction goes on (the later
// ones are dropped), then parked: it is delivered when the primitive returns, so that a parent
// destroying its children also finishes first.
class HeldThrow {
 public:
  HeldThrow() = default;
  HeldThrow(const HeldThrow&) = delete;
  HeldThrow& operator=(const HeldThrow&) = delete;
  ~HeldThrow() { Park(); }

  template <typename Part>
  void Run(Part&& part) noexcept {
    try {
      part();
    } catch (const KEr_Thrower& thrown) {
      Hold(std::current_exception(), thrown.tag, thrown.value);
    } catch (...) {
      Hold(std::current_exception(), NIL, NIL);
    }
  }
  void Park() noexcept;

 private:
  void Hold(std::exception_ptr exception, Value tag, Value value) noexcept;
  std::exception_ptr first_;
  ValuePin tag_, value_;  // the throw's values live while it is held
};
