// The soak runs that need the plug-in's insides: the plug-in is linked in
// whole (with its resources) and started through its own callbacks, so the
// context's change operations, the platform seam and the log's threshold
// can be reached.
//
//   zarn_soak_core changes [--changes N] [--rounds N]   run-time changes of
//       mode and device, and N rounds of changes that fail after the
//       teardown (soak_changes.cpp)
//   zarn_soak_core log      the log file not writable or locked (soak_log.cpp)

#include "soak/soak_core.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "soak/soak_player.h"
#include "soak/soak_results.h"
#include "soak/soak_screen.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zarn_soak_core changes [--changes N] [--rounds N] | log\n");
    return 2;
  }
  const char* scenario = argv[1];
  // Every run starts from the desktop's own mode, whatever an earlier run
  // that ended badly left behind.
  ChangeDisplaySettingsA(nullptr, 0);
  StartWatchdog(scenario, 60000);
  SetPlayerLibrary(GetModuleHandleA(nullptr));
  if (!InstallFlipCounter()) {
    Result(scenario, "setup", false, "cannot count flips");
    return 1;
  }
  int status = 2;
  if (std::strcmp(scenario, "changes") == 0) {
    int count = 200, rounds = 10;
    for (int i = 2; i + 1 < argc; i += 2) {
      if (std::strcmp(argv[i], "--changes") == 0) count = std::atoi(argv[i + 1]);
      if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    }
    status = Changes(count, rounds);
  } else if (std::strcmp(scenario, "log") == 0) {
    status = Log();
  } else {
    std::fprintf(stderr, "unknown scenario %s\n", scenario);
  }
  if (status == 0 && FailureCount() != 0) status = 1;
  std::fflush(stdout);
  return status;
}
