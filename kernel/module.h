// The Module base class with its eleven hooks, the module table, the message filters and the broadcasts.
//
// Two files hold it: kernel/module.cpp the constructor, AddDependency, AddMessageFilter, Init (which
// inits the dependencies first and links the module into the inited list), Exit, the broadcasts and
// ResetModuleFramework; kernel/registrar.cpp the registrars (DefinePrimitive*, DefineClassPrimitive*,
// DefineSpecialForm) and the native-function table behind NativeFunctions. Each module's own file
// defines its object and hooks; start/module_list.h names those files.
//
// Init hooks run dependencies first; exit hooks run newest first. A module whose exit hook still
// draws depends on the modules that drawing needs.
#pragma once

#include "kernel/value.h"

// Signatures of native functions behind primitives: fixed arities take Values, rest forms end
// with a pointer to the remaining evaluated arguments, ended by END.
typedef Value (*Prim0)();
typedef Value (*Prim1)(Value);
typedef Value (*Prim2)(Value, Value);
typedef Value (*Prim3)(Value, Value, Value);
typedef Value (*Prim4)(Value, Value, Value, Value);
typedef Value (*Prim5)(Value, Value, Value, Value, Value);
typedef Value (*Prim6)(Value, Value, Value, Value, Value, Value);
typedef Value (*Prim7)(Value, Value, Value, Value, Value, Value, Value);
typedef Value (*Prim8)(Value, Value, Value, Value, Value, Value, Value, Value);
typedef Value (*Prim9)(Value, Value, Value, Value, Value, Value, Value, Value, Value);
typedef Value (*PrimRest)(Value*);
typedef Value (*Prim1Rest)(Value, Value*);
typedef Value (*Prim2Rest)(Value, Value, Value*);
typedef Value (*SpecialFn)(Value forms);
typedef void (*NativeFunction)();

constexpr uint32_t kArityRest = 0x800000;  // or'ed with the count of fixed arguments before the rest array

class Module {
 public:
  static constexpr int kMaxDependencies = 5;

  explicit Module(const char* path);
  virtual ~Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // The hooks, in slot order.
  virtual void PreInit() {}
  virtual void Init();
  virtual void Exit();
  virtual void MarkRoots() {}
  virtual void Idle() {}
  virtual void Deactivate() {}
  virtual void Activate() {}
  virtual void OnError() {}
  virtual bool FilterMessage() { return false; }
  virtual void BeforeCommand() {}
  virtual void BeforeAlert() {}

  void AddDependency(Module* module);
  static void AddMessageFilter(Module* object);

  const char* Path() const { return path_; }
  bool IsInited() const { return inited_ != 0; }
  Module* NextInited() const { return nextInited_; }

  // Registrars: bind a native function to a global symbol (kept when already bound).
  void DefinePrimitive0(const char* name, Prim0 f);
  void DefinePrimitive1(const char* name, Prim1 f);
  void DefinePrimitive2(const char* name, Prim2 f);
  void DefinePrimitive3(const char* name, Prim3 f);
  void DefinePrimitive4(const char* name, Prim4 f);
  void DefinePrimitive5(const char* name, Prim5 f);
  void DefinePrimitive6(const char* name, Prim6 f);
  void DefinePrimitive7(const char* name, Prim7 f);
  void DefinePrimitive8(const char* name, Prim8 f);
  void DefinePrimitive9(const char* name, Prim9 f);
  void DefinePrimitiveRest(const char* name, PrimRest f);
  void DefinePrimitive1Rest(const char* name, Prim1Rest f);
  void DefinePrimitive2Rest(const char* name, Prim2Rest f);
  void DefineSpecialForm(const char* name, SpecialFn f);
  Value DefinePrimitive(const char* name, NativeFunction f, uint32_t arity);
  // Method registrars: the primitive becomes the method of the selector in the class and the
  // subclasses that do not override it; the method finds its receiver in CurrentSelf.
  void DefineClassPrimitive0(Value cls, const char* name, Prim0 f);
  void DefineClassPrimitive1(Value cls, const char* name, Prim1 f);
  void DefineClassPrimitive2(Value cls, const char* name, Prim2 f);
  void DefineClassPrimitive3(Value cls, const char* name, Prim3 f);
  void DefineClassPrimitive4(Value cls, const char* name, Prim4 f);
  void DefineClassPrimitive5(Value cls, const char* name, Prim5 f);
  void DefineClassPrimitive6(Value cls, const char* name, Prim6 f);
  void DefineClassPrimitive7(Value cls, const char* name, Prim7 f);
  void DefineClassPrimitive8(Value cls, const char* name, Prim8 f);
  void DefineClassPrimitiveRest(Value cls, const char* name, PrimRest f);
  void DefineClassPrimitive1Rest(Value cls, const char* name, Prim1Rest f);
  void DefineClassPrimitive2Rest(Value cls, const char* name, Prim2Rest f);
  Value DefineClassPrimitive(Value cls, const char* name, NativeFunction f, uint32_t arity);


 private:
  friend void BroadcastExit();
  friend void ResetModuleFramework();
  const char* path_;
  Module* nextInited_ = nullptr;
  Module* dependencies_[kMaxDependencies] = {};
  int16_t dependencyCount_ = 0;
  uint8_t inited_ = 0;
};

constexpr int kMaxModules = 100;
constexpr int kMaxMessageFilters = 10;

struct ModuleTableType {
  Module* modules[kMaxModules];
  int16_t count;
};
extern ModuleTableType ModuleTable;
extern Module* InitedModules;


void BroadcastPreInit();
void BroadcastInit();
void BroadcastExit();
void BroadcastMarkRoots();
void BroadcastIdle();
void BroadcastDeactivate();
void BroadcastActivate();
void BroadcastError();
bool FilterWindowMessage();
void BroadcastBeforeCommand();
void BroadcastBeforeAlert();

// The registered native functions, by the index a primitive node holds; the evaluator reads them
// on every primitive call.
struct NativeFunctionList {
  NativeFunction* functions;
  uint32_t count;
};
extern NativeFunctionList NativeFunctions;
// Native function behind a primitive node, by the index its node holds.
inline NativeFunction NativeFunctionAt(uint32_t index) {
  return index < NativeFunctions.count ? NativeFunctions.functions[index] : nullptr;
}
inline uint32_t PrimitiveArity(Value primitive) { return NodeOf(primitive)->first & kPayloadMask; }
inline NativeFunction PrimitiveFunction(Value primitive) { return NativeFunctionAt(GetNodeData(primitive)); }

// Clears inited flags, the inited list and the filter table, so a test can start the framework again.
void ResetModuleFramework();
