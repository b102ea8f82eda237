// The module framework: init order with dependencies, exit order, quitting exit hooks, cycles, filters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/exceptions.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "start/module_table.h"
#include "start/runtime_start.h"
#include "storage/settings.h"
#include "tests/support/kernel_fixture.h"
#include "windows/frame_window.h"

namespace {

// The order in which the runtime's modules finish their init hooks: dependencies first.
const char* const kInitOrder[] = {
    "Kernel/Object",
    "Persist",
    "Lexer/lex_interface",
    "Interfac/KLS_File",
    "Interfac/Resource",
    "KAppl",
    "Interfac/Event",
    "Window",
    "Interfac/Picture",
    "Kernel/Stream",
    "Kernel/Database",
    "Interfac/Pathname",
    "Interfac/File",
    "Interfac/FileGUI",
    "Interfac/KLoad",
    "Kernel/Compare",
    "Interfac/Caption",
    "Interfac/Checkbox",
    "Interfac/Choice",
    "Interfac/Clipping",
    "Interfac/Color",
    "Interfac/Drag",
    "Interfac/Drawing",
    "Interfac/Effects",
    "Kernel/KString",
    "Kernel/List",
    "Interfac/Font",
    "Interfac/Grafport",
    "Interfac/Keyboard",
    "Interfac/Menu",
    "Interfac/Pen",
    "Interfac/Movie",
    "KPlainText",
    "Interfac/KLW_TextClone",
    "KLW_TextXml",
    "KMouse",
    "KText",
    "Interfac/Scroll",
    "Interfac/Table",
    "Kernel/Binding",
    "Kernel/Define",
    "Kernel/Error",
    "Kernel/Eval",
    "Kernel/Hash",
    "KK_TypeDispatcher",
    "Interfac/Heap",
    "Kernel/Logical",
    "Kernel/Memory",
    "Kernel/Number",
    "Kernel/KArray",
    "Kernel/Printer",
    "Kernel/Prolog",
    "Kernel/Reader",
    "Kernel/Recycle",
    "Kernel/Set",
    "Kernel/Symbol",
    "Kernel/Type",
    "Kernel/Vector",
    "Kernel/Walker",
    "Interfac/Booting",
    "Interfac/KAlert",
    "Interfac/Encoding",
    "Interfac/Morva",
    "Kernel/Format",
    "Interfac/Internet",
    "Interfac/Intl",
    "KApplication",
    "Interfac/KCompress",
    "Interfac/KExpr",
    "Kernel/Kprocess",
    "Interfac/Printing",
    "Kernel/Profiler",
    "Scrap",
    "Kernel/Search",
    "Interfac/Sound",
    "Interfac/Time",
    "Interfac/Point",
    "Interfac/Poly",
    "Interfac/Rect",
    "Interfac/Region"};

// Follows the chain from InitedModules, whose head is the module inited last, so the paths come
// out in reverse init order. Callers that want init order must reverse the result.
std::vector<std::string> InitedNewestFirst() {
  std::vector<std::string> names;
  for (Module* m = InitedModules; m; m = m->NextInited()) names.push_back(m->Path());
  return names;
}

TEST(ModuleTable, HoldsEightyModulesInitedDependenciesFirst) {
  BuildModuleTable();
  ASSERT_EQ(ModuleTable.count, 80);
  // The runtime's own modules are inited here, not the logging ones below, so settings, frame
  // title and memory are set up before BroadcastInit, and memory is released after BroadcastExit.
  ResetSettings();
  SetProcessFrameTitle();
  InitMemory();
  ResetModuleFramework();
  BroadcastInit();
  std::vector<std::string> order = InitedNewestFirst();
  std::reverse(order.begin(), order.end());
  // A fatal check: the loop below indexes kInitOrder by position and would read past its end if
  // the list were longer.
  ASSERT_EQ(order.size(), std::size(kInitOrder));
  for (size_t i = 0; i < order.size(); i++) EXPECT_EQ(order[i], kInitOrder[i]) << "position " << i;
  BroadcastExit();
  EXPECT_EQ(InitedModules, nullptr);
  // The list and the flags are separate state, so an empty list alone would not show that each
  // module was marked as exited.
  for (int i = 0; i < ModuleTable.count; i++) EXPECT_FALSE(ModuleTable.modules[i]->IsInited());
  DisposeMemory();
  DestroyFrameLeftAtExit();
}

// Test modules that record their hooks in one log.
std::vector<std::string> hookLog;

// Init and Exit call the base class first, which sets or clears the inited flag, and then write to
// the log. A module's flag has therefore already changed by the time its line appears.
class LoggingModule : public Module {
 public:
  explicit LoggingModule(const char* path, bool quitOnExit = false)
      : Module(path), quitOnExit_(quitOnExit) {}
  void Init() override {
    Module::Init();
    hookLog.push_back(std::string("init ") + Path());
  }
  void Exit() override {
    Module::Exit();
    hookLog.push_back(std::string("exit ") + Path());
    // Thrown last, so a quitting module is already marked as exited and logged; that is why "exit
    // b" appears in the expected logs below.
    if (quitOnExit_) throw KEr_Quit();
  }
  void Idle() override { hookLog.push_back(std::string("idle ") + Path()); }

 private:
  bool quitOnExit_;
};

// Runs a test against its own module table, restoring the runtime's table afterwards.
class PrivateTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is filled before it is copied, so TearDown puts back a complete one. Setting count
    // to 0 is enough to empty it, since Add then writes from slot 0.
    BuildModuleTable();
    saved_ = ModuleTable;
    ModuleTable.count = 0;
    InitedModules = nullptr;
    hookLog.clear();
  }
  void TearDown() override {
    // The modules are locals of the test body and are gone by now. The table, and after a quit
    // InitedModules too, still points at them, so both must be reset before another test walks
    // them.
    ModuleTable = saved_;
    InitedModules = nullptr;
  }
  // Stores a bare pointer, so the module must outlive the broadcasts. Without dependencies, the
  // order of the Add calls is the init order.
  void Add(Module* m) { ModuleTable.modules[ModuleTable.count++] = m; }

 private:
  ModuleTableType saved_;
};

TEST_F(PrivateTable, ExitHooksRunNewestFirstAndAQuitSkipsTheOlderOnes) {
  LoggingModule a("a"), b("b", true), c("c");
  Add(&a);
  Add(&b);
  Add(&c);
  BroadcastInit();
  // The walk starts at c, then b throws, so a is not reached: it keeps its flag and stays as the
  // head of the list.
  EXPECT_THROW(BroadcastExit(), KEr_Quit);
  EXPECT_EQ(hookLog, (std::vector<std::string>{"init a", "init b", "init c", "exit c", "exit b"}));
  EXPECT_TRUE(a.IsInited());
  EXPECT_EQ(InitedModules, &a);
}

// The shared start and stop: a quit among the exit hooks ends them and is answered, and the memory
// is released all the same.
TEST_F(PrivateTable, StopRuntimeReleasesMemoryAfterAQuitEndsTheExitHooks) {
  LoggingModule a("a"), b("b", true), c("c");
  Add(&a);
  Add(&b);
  Add(&c);
  ResetSettings();
  TopFrameScope top;
  StartRuntime();
  ASSERT_NE(KernelBlock, nullptr);
  // The same quit as above, but StopRuntime returns true instead of letting KEr_Quit through, and
  // still goes on to release the memory.
  EXPECT_TRUE(StopRuntime());
  EXPECT_EQ(hookLog, (std::vector<std::string>{"init a", "init b", "init c", "exit c", "exit b"}));
  EXPECT_EQ(KernelBlock, nullptr);
  EXPECT_EQ(InitedModules, &a);
}

TEST_F(PrivateTable, DependencyCycleEnds) {
  LoggingModule a("a"), b("b");
  a.AddDependency(&b);
  b.AddDependency(&a);
  Add(&a);
  Add(&b);
  BroadcastInit();
  // The walk reaches a first and turns to its dependency b. The way back from b to a is cut
  // because a is already under way, so b finishes first and a follows.
  EXPECT_EQ(hookLog, (std::vector<std::string>{"init b", "init a"}));
}

TEST_F(PrivateTable, ClearedModuleIsUnlinkedWithoutItsExitHook) {
  LoggingModule a("a"), b("b");
  Add(&a);
  Add(&b);
  BroadcastInit();
  // The qualified call bypasses the override, so nothing is logged, and a stays linked in the list
  // with its flag cleared.
  a.Module::Exit();  // clears the inited flag only
  BroadcastIdle();
  BroadcastExit();
  // Module a gets neither an idle nor an exit hook, yet BroadcastExit still takes it off the list,
  // which ends up empty.
  EXPECT_EQ(hookLog, (std::vector<std::string>{"init a", "init b", "idle b", "exit b"}));
  EXPECT_EQ(InitedModules, nullptr);
}

TEST_F(PrivateTable, EmptyFilterTableDropsNothing) { EXPECT_FALSE(FilterWindowMessage()); }

}  // namespace
