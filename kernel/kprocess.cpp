// Cooperative timer processes: records in a list ordered by due time, the scheduler that the main
// loop calls, the tick counter, and the process primitives.
#include "kernel/kprocess.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "kernel/binding.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/event_flag.h"
#include "kernel/exceptions.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"

namespace {

constexpr int32_t kIdleWakeUp = 60;  // ticks: with no process due, the main loop still wakes each second

uint64_t SystemMilliseconds() { return GetTickCount64(); }
MillisecondClock millisecondClock = SystemMilliseconds;

// One reading of the clock on both scales.
struct Now {
  uint32_t tickCount;  // the TickCount scale, which wraps
  int64_t ticks;       // ticks since start-up, which do not
};

Now ReadClock() {
  uint64_t ms = millisecondClock();
  return Now{static_cast<uint32_t>(ms) * 3u / 50u, static_cast<int64_t>(ms * 3 / 50)};
}

// Sets a byte for as long as it lives, also when an exception leaves the scope.
class FlagScope {
 public:
  explicit FlagScope(uint8_t& flag) : flag_(flag) { flag_ = 1; }
  ~FlagScope() { flag_ = 0; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  uint8_t& flag_;
};

// A function, or a selector sent to the context object, run each time its wake-up tick comes. The
// tick is kept on both scales: wakeUp is what the language sees, due is what the scheduler
// compares, so the wrap of TickCount stops no process.
struct ProcessRecord {
  Value name = NIL;
  Value function = NIL;
  int32_t quantum = 0;
  uint32_t wakeUp = 0;
  int64_t due = 0;
  Value context = NIL;
  Value handle = NIL;
  uint8_t oneShot = 0;
  uint8_t waitQuantum = 0;
  uint8_t running = 0;
  uint8_t suspended = 0;
  uint8_t dead = 0;
  ProcessRecord* next = nullptr;
  ProcessRecord* previous = nullptr;

  void Mark() const {
    MarkValue(name);
    MarkValue(function);
    MarkValue(context);
    MarkValue(handle);
  }

  void Run(const Now& now);

  void ComputeWakeUp(const Now& now) { SetWakeUp(now, waitQuantum ? quantum : 0); }

  void SetWakeUp(const Now& now, int32_t delay) {
    wakeUp = now.tickCount + static_cast<uint32_t>(delay);
    due = now.ticks + delay;
  }

  void Delay(int32_t ticks) {
    wakeUp += static_cast<uint32_t>(ticks);
    due += ticks;
  }

  bool IsDue(const Now& now) const { return !running && !suspended && now.ticks >= due; }
};

// A language throw that leaves the function kills the process and goes no further.
void ProcessRecord::Run(const Now& now) {
  FlagScope runningScope(running);
  SetWakeUp(now, quantum);
  int32_t savedLock = EventLockCount;
  try {
    if (context == NIL)
      CallFunction(function, END);
    else
      Send(context, function, END);
    if (oneShot) dead = 1;
  } catch (const KEr_Thrower&) {
    EventLockCount = savedLock;
    dead = 1;
  }
}

// The processes in ascending order of due time; equal times in order of insertion.
class ProcessScheduler {
 public:
  uint8_t busy = 0;  // set while GiveTime runs

  ProcessRecord* First() const { return head_; }

  // After the last process due no later than p, or at the head when every one is due later.
  void Insert(ProcessRecord* p) {
    ProcessRecord* after = nullptr;
    for (ProcessRecord* q = head_; q; q = q->next)
      if (q->due <= p->due) after = q;
    p->previous = after;
    p->next = after ? after->next : head_;
    if (p->next) p->next->previous = p;
    (after ? after->next : head_) = p;
  }

  void MoveToPlace(ProcessRecord* p) {
    Unlink(p);
    Insert(p);
  }

  // The handle then reads as a null pointer.
  void Remove(ProcessRecord* p) {
    Unlink(p);
    PointerType::SetRawPointer(p->handle, nullptr);
    delete p;
  }

  // Only while no process runs, so never the record of a run under way.
  void RemoveDead() {
    for (ProcessRecord* p = head_; p;) {
      ProcessRecord* next = p->next;
      if (p->dead) Remove(p);
      p = next;
    }
  }

  void RemoveAll() {
    while (head_) Remove(head_);
  }

  ProcessRecord* FindNamed(Value name) const {
    for (ProcessRecord* p = head_; p; p = p->next)
      if (p->name == name) return p;
    return nullptr;
  }

  ProcessRecord* FindRecord(const void* raw) const {
    for (ProcessRecord* p = head_; p; p = p->next)
      if (p == raw) return p;
    return nullptr;
  }

 private:
  void Unlink(ProcessRecord* p) {
    (p->previous ? p->previous->next : head_) = p->next;
    if (p->next) p->next->previous = p->previous;
    p->next = p->previous = nullptr;
  }

  ProcessRecord* head_ = nullptr;
};

ProcessScheduler scheduler;

Value nameKeyword, quantumKeyword, waitQuantumKeyword, oneShotKeyword, contextKeyword;

}  // namespace

// --- native operations ---

uint32_t TickCount() { return ReadClock().tickCount; }

void SetMillisecondClock(MillisecondClock clock) { millisecondClock = clock ? clock : SystemMilliseconds; }

// A process that calls give-time runs no other process. Dead processes can all go first: none is
// running while the scheduler is not busy.
void GiveTime() {
  if (scheduler.busy) return;
  scheduler.RemoveDead();
  FlagScope busy(scheduler.busy);
  Now now = ReadClock();
  ProcessRecord* p = scheduler.First();
  while (p && !p->IsDue(now)) p = p->next;
  if (!p) return;
  p->Run(now);
  if (p->dead)
    scheduler.Remove(p);
  else
    scheduler.MoveToPlace(p);
}

// The answer is reckoned from the distance to the due time, so it stays right across a wrap of
// TickCount.
uint32_t GetNextWakeUp() {
  Now now = ReadClock();
  int64_t rest = kIdleWakeUp;
  bool found = false;
  for (ProcessRecord* p = scheduler.First(); p; p = p->next) {
    if (p->dead || p->suspended) continue;
    int64_t distance = p->due - now.ticks;
    rest = found ? std::min(rest, distance) : distance;
    found = true;
  }
  rest = std::clamp<int64_t>(rest, INT32_MIN, INT32_MAX);
  return now.tickCount + static_cast<uint32_t>(static_cast<int32_t>(rest));
}

// --- primitives ---

static bool IsProcessHandle(Value v) {
  return GetTag(v) == TAG_POINTER && PointerTypeOf(v).Index() == kProcessType;
}

// A process handle, or a symbol naming the first process of that name; kernel error 2 for a
// symbol that names none, a handle of a removed process and any other value.
static ProcessRecord* ProcessArgument(Value v) {
  ProcessRecord* p = nullptr;
  if (GetTag(v) == TAG_SYMBOL)
    p = scheduler.FindNamed(v);
  else if (IsProcessHandle(v))
    p = scheduler.FindRecord(PointerType::GetRawPointer(v));
  if (!p) RaiseError(kErrBadArgument, v);
  return p;
}

static Value PrimAddProcess(Value function, Value* keys) {
  Value name = GetKeywordArg(nameKeyword, keys, NIL);
  if (name == NIL && GetTag(function) == TAG_SYMBOL) name = function;
  int32_t quantum = ValueToLong(GetKeywordArg(quantumKeyword, keys, MakeFixnum(0)));
  Value handle = PointerTypeAt(kProcessType).NewPointer(nullptr);
  auto p = std::make_unique<ProcessRecord>();
  p->name = name;
  p->function = function;
  p->quantum = quantum;
  p->context = GetKeywordArg(contextKeyword, keys, NIL);
  p->handle = handle;
  p->waitQuantum = IsTrue(GetKeywordArg(waitQuantumKeyword, keys, NIL));
  p->oneShot = IsTrue(GetKeywordArg(oneShotKeyword, keys, NIL));
  p->ComputeWakeUp(ReadClock());
  PointerType::SetRawPointer(handle, p.get());
  scheduler.Insert(p.release());
  return handle;
}

static Value PrimKillProcess(Value process) {
  if (IsProcessHandle(process) && !PointerType::GetRawPointer(process)) return NO_VALUE;
  ProcessRecord* p = ProcessArgument(process);
  if (p->running)
    p->dead = 1;
  else
    scheduler.Remove(p);
  return NO_VALUE;
}

static Value PrimGetProcesses() {
  if (!scheduler.busy) scheduler.RemoveDead();
  Value list = NIL;
  for (ProcessRecord* p = scheduler.First(); p; p = p->next) list = Cons(p->handle, list);
  return list;
}

static Value PrimFindProcess(Value name) {
  ProcessRecord* p = scheduler.FindNamed(name);
  return p ? p->handle : NIL;
}

static Value PrimResetProcess(Value process) {
  ProcessRecord* p = ProcessArgument(process);
  p->SetWakeUp(ReadClock(), p->quantum);
  return NO_VALUE;
}

static Value PrimWakeUpProcess(Value process) {
  ProcessRecord* p = ProcessArgument(process);
  p->SetWakeUp(ReadClock(), 0);
  scheduler.MoveToPlace(p);
  return NO_VALUE;
}

static Value PrimSuspendProcess(Value process) {
  ProcessArgument(process)->suspended = 1;
  return NO_VALUE;
}

static Value PrimResumeProcess(Value process) {
  ProcessArgument(process)->suspended = 0;
  return NO_VALUE;
}

static Value PrimProcessSuspended(Value process) { return Bool(ProcessArgument(process)->suspended); }

static Value PrimProcessRunning(Value process) { return Bool(ProcessArgument(process)->running); }

static Value PrimProcessName(Value process) { return ProcessArgument(process)->name; }

static Value PrimProcessFunction(Value process) { return ProcessArgument(process)->function; }

static Value PrimProcessContext(Value process) { return ProcessArgument(process)->context; }

// The integer of the field's low 24 bits.
static Value PrimProcessQuantum(Value process) { return MakeFixnum(ProcessArgument(process)->quantum); }

static Value PrimProcessWakeUp(Value process) {
  return MakeFixnum(static_cast<int32_t>(ProcessArgument(process)->wakeUp));
}

static Value PrimSetProcessQuantum(Value process, Value ticks) {
  ProcessRecord* p = ProcessArgument(process);
  p->quantum = ValueToLong(ticks);
  p->Delay(p->quantum);
  scheduler.MoveToPlace(p);
  return NO_VALUE;
}

static Value PrimGiveTime() {
  GiveTime();
  return NO_VALUE;
}

static Value PrimCleanupProcesses() {
  if (!scheduler.busy) scheduler.RemoveDead();
  return NO_VALUE;
}

// --- module ---

namespace {
class KprocessModule : public Module {
 public:
  KprocessModule() : Module("Kernel/Kprocess") {}
  void Init() override {
    Module::Init();
    nameKeyword = InternKeyword(":name");
    quantumKeyword = InternKeyword(":quantum");
    waitQuantumKeyword = InternKeyword(":wait-quantum?");
    oneShotKeyword = InternKeyword(":one-shot?");
    contextKeyword = InternKeyword(":context");
    DefinePrimitive1Rest("add-process", PrimAddProcess);
    DefinePrimitive1("kill-process", PrimKillProcess);
    DefinePrimitive0("get-processes", PrimGetProcesses);
    DefinePrimitive1("find-process", PrimFindProcess);
    DefinePrimitive1("reset-process", PrimResetProcess);
    DefinePrimitive1("wake-up-process", PrimWakeUpProcess);
    DefinePrimitive1("suspend-process", PrimSuspendProcess);
    DefinePrimitive1("resume-process", PrimResumeProcess);
    DefinePrimitive1("process-suspended?", PrimProcessSuspended);
    DefinePrimitive1("get-process-suspended?", PrimProcessSuspended);
    DefinePrimitive1("get-process-running?", PrimProcessRunning);
    DefinePrimitive1("get-process-name", PrimProcessName);
    DefinePrimitive1("get-process-function", PrimProcessFunction);
    DefinePrimitive1("get-process-context", PrimProcessContext);
    DefinePrimitive1("get-process-quantum", PrimProcessQuantum);
    DefinePrimitive1("get-process-wake-up", PrimProcessWakeUp);
    DefinePrimitive2("set-process-quantum", PrimSetProcessQuantum);
    DefinePrimitive0("give-time", PrimGiveTime);
    DefinePrimitive0("cleanup-processes", PrimCleanupProcesses);
  }
  void Exit() override {
    scheduler.RemoveAll();
    Module::Exit();
  }
  void MarkRoots() override {
    for (ProcessRecord* p = scheduler.First(); p; p = p->next) p->Mark();
  }
};
KprocessModule module;
}  // namespace
Module& KernelKprocessModule = module;
