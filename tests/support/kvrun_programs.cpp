// kvrun programs that tests start beside one another in a scratch folder of theirs.
#include "tests/support/kvrun_programs.h"

#include "tests/support/marker_window.h"
#include "tests/support/program_run.h"

// Starts kvrun programs and lets them go together through files in their folder. A source that
// begins with HeldUntilGo's text announces itself and waits, and GoWhenReady releases the programs
// once all the named ones have done so. The fixture ends and closes the handles kept in programs_,
// either in EndAll or at the test's end.
HANDLE StartKvrun(const ScratchFolder& scratch, const std::string& name, const std::string& source) {
  WriteWholeFile(scratch.File(name + ".kv"), source);
  return StartWithOutput("\"" + BuiltProgramPath("kvrun.exe") + "\" " + name + ".kv", scratch.Path(),
                         scratch.File(name + ".out"));
}

std::string HeldUntilGo(const std::string& name) {
  return "(create-file \"ready-" + name + "\" nil nil nil nil)\n"
         "(while (not (file-exists? \"go\")) (sleep-milliseconds 5))\n";
}

bool GoWhenReady(const ScratchFolder& scratch, const std::vector<std::string>& names) {
  bool ready = WaitFor([&] {
    for (const std::string& name : names)
      if (!PathExists(scratch.File("ready-" + name))) return false;
    return true;
  });
  if (ready) WriteWholeFile(scratch.File("go"), "");
  return ready;
}

void KvrunProgramsTest::TearDown() {
  for (HANDLE program : programs_) {
    TerminateProcess(program, 96);
    CloseHandle(program);
  }
}

bool KvrunProgramsTest::EndAll(DWORD wait) {
  bool ended =
      WaitForMultipleObjects(static_cast<DWORD>(programs_.size()), programs_.data(), TRUE, wait) == WAIT_OBJECT_0;
  KvrunProgramsTest::TearDown();
  // The handles are closed by now, and TearDown runs again at the test's end, so none may stay in
  // the list.
  programs_.clear();
  return ended;
}
