// A variable put back to the value it had when the scope began, however the scope is left.
#pragma once

template <typename T>
class Restore {
 public:
  explicit Restore(T& variable) : variable_(variable), saved_(variable) {}
  // Gives the variable a value for the life of the scope.
  Restore(T& variable, const T& value) : Restore(variable) { variable_ = value; }
  ~Restore() { variable_ = saved_; }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& variable_;
  T saved_;
};
