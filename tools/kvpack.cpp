// Packages an application folder into a program: kvpack FOLDER OUTPUT [--ri] [--runtime PROGRAM].
// The folder's manifest.kv describes the application (packaging/README.md). The runtime copied is
// kavrel-stripped.exe beside this program unless --runtime names another; with --ri the fork is
// written as the RI file beside the output instead of being attached. Exit code 0 when packaged,
// 1 when refused (the reason on standard error), 2 for a wrong command line.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/exceptions.h"
#include "packaging/package.h"
#include "packaging/packaging_error.h"
#include "start/runtime_start.h"
#include "storage/settings.h"

namespace {

constexpr const char* kUsage = "usage: kvpack FOLDER OUTPUT [--ri] [--runtime PROGRAM]\n";

std::string ProgramFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, n < sizeof path ? n : 0);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

bool ParseArguments(int argc, char** argv, PackageRequest* request) {
  request->runtime = ProgramFolder() + "kavrel-stripped.exe";
  int positional = 0;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--ri") == 0) {
      request->placement = ForkPlacement::kResourceFile;
    } else if (strcmp(argv[i], "--runtime") == 0 && i + 1 < argc) {
      request->runtime = argv[++i];
    } else if (argv[i][0] == '-' || positional == 2) {
      return false;
    } else {
      (positional++ == 0 ? request->folder : request->output) = argv[i];
    }
  }
  char last = request->folder.empty() ? '\\' : request->folder.back();
  if (last != '\\' && last != '/') request->folder += '\\';
  return positional == 2;
}

}  // namespace

int main(int argc, char** argv) {
  PackageRequest request;
  if (!ParseArguments(argc, argv, &request)) {
    fputs(kUsage, stderr);
    return 2;
  }
  // Programs that run at once share the display: a frame of this process's own title is taken by
  // no other program for a first instance of itself (nor theirs by this one).
  snprintf(PrefSettings.title, sizeof PrefSettings.title, "kvpack %lu", GetCurrentProcessId());
  TopFrameScope top;
  int status = 0;
  bool quit = false;
  try {
    StartRuntime();
    try {
      PackageSummary summary = PackageApplication(request);
      // The line whole for each place of the fork, with or without the application's own icon.
      const bool attached = request.placement == ForkPlacement::kAttached;
      printf(attached && summary.icon ? "%s: %zu units, %zu resources, a fork of %zu bytes attached, the application's icon\n"
             : attached ? "%s: %zu units, %zu resources, a fork of %zu bytes attached\n"
             : summary.icon ? "%s: %zu units, %zu resources, a fork of %zu bytes in its RI file, the application's icon\n"
                            : "%s: %zu units, %zu resources, a fork of %zu bytes in its RI file\n",
             request.output.c_str(), summary.units, summary.resources, summary.forkBytes);
    } catch (const PackagingError& refused) {
      fprintf(stderr, "kvpack: %s\n", refused.what());
      status = 1;
    }
  } catch (const KEr_Quit&) {
    quit = true;
  }
  // A quit from an exit hook refuses the package as one while packaging does.
  if (StopRuntime()) quit = true;
  if (quit) {
    fputs("kvpack: the runtime quit\n", stderr);
    status = 1;
  }
  return status;
}
