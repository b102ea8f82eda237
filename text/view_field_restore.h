// A view's field put back when the scope is left, as Restore<T> does, unless a handler destroyed
// the view meanwhile and the field went with it.
#pragma once

#include "text/view_checks.h"

template <typename T>
class RestoreIfAlive {
 public:
  // Gives the field a value for the life of the scope.
  RestoreIfAlive(const ViewAlive& alive, T& field, const T& value) : alive_(alive), field_(field), saved_(field) {
    field_ = value;
  }
  ~RestoreIfAlive() {
    if (!alive_.Gone()) field_ = saved_;
  }
  RestoreIfAlive(const RestoreIfAlive&) = delete;
  RestoreIfAlive& operator=(const RestoreIfAlive&) = delete;

 private:
  const ViewAlive& alive_;
  T& field_;
  T saved_;
};
