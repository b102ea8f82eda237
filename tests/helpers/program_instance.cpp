// The program's entry, run with a frame title given by the tests (KAVREL_TEST_FRAME_TITLE): a
// second instance of a test that holds a frame of that title hands its command line over to it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "storage/entry.h"
#include "storage/settings.h"

// The command line without the program's name, as WinMain is given it.
static const char* ArgumentsOf(const char* line) {
  bool quoted = false;
  for (; *line && (quoted || (*line != ' ' && *line != '\t')); line++)
    if (*line == '"') quoted = !quoted;
  while (*line == ' ' || *line == '\t') line++;
  return line;
}

int main() {
  const char* title = getenv("KAVREL_TEST_FRAME_TITLE");
  if (title) snprintf(PrefSettings.title, sizeof PrefSettings.title, "%s", title);
  return ProgramEntry(GetModuleHandleA(nullptr), ArgumentsOf(GetCommandLineA()), SW_SHOWNORMAL);
}
