// Profiling aids: the profile form, the profiler flag and the high-resolution counter.
#include <windows.h>

#include <cstdint>

#include "kernel/big_integer.h"
#include "kernel/eval.h"
#include "kernel/module.h"

namespace {
bool profilerOn = false;  // kept for the language; nothing else reads it
}  // namespace

// --- primitives ---

// (profile form) evaluates the form; (profile label form ...) the forms after the label.
static Value PrimProfile(Value forms) { return EvalBody(Cdr(forms) == NIL ? forms : Cdr(forms)); }

static Value PrimGetProfiler() { return Bool(profilerOn); }

static Value PrimSetProfiler(Value flag) {
  profilerOn = IsTrue(flag);
  return NO_VALUE;
}

// The counter is unsigned 64-bit; most of its values need a big integer.
static Value PrimCpuCounter() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  uint64_t count = static_cast<uint64_t>(counter.QuadPart);
  BigInteger number;
  number.SetUInt64(static_cast<uint32_t>(count >> 32), static_cast<uint32_t>(count));
  return number.ToValue();
}

// --- module ---

namespace {
class ProfilerModule : public Module {
 public:
  ProfilerModule() : Module("Kernel/Profiler") {}
  void Init() override {
    Module::Init();
    profilerOn = false;
    DefineSpecialForm("profile", PrimProfile);
    DefinePrimitive0("get-profiler?", PrimGetProfiler);
    DefinePrimitive1("set-profiler?", PrimSetProfiler);
    DefinePrimitive0("cpu-counter", PrimCpuCounter);
  }
};
ProfilerModule module;
}  // namespace
Module& KernelProfilerModule = module;
