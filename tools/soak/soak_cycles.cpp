// Init/quit cycles of the four modules in turn: every start draws, the
// desktop comes back, and the process's memory per cycle.

#include <cstdio>

#include "soak/soak_host.h"

int Cycles() {
  const char* scenario = "cycles";
  DisplayMode desktop = CurrentDisplayMode();
  Memory start = MemoryNow();
  Memory last{};
  int failedInits = 0, notDrawn = 0, wrongDesktop = 0, done = 0;
  for (int cycle = 1; cycle <= g_options.cycles; ++cycle) {
    // Each of the four modules in turn, as a user trying them out would.
    VisModule* module = Module((cycle - 1) % 4);
    if (!Init(module, g_hostWindow)) {
      ++failedInits;
      continue;
    }
    if (RenderUntilFlips(module, 10, kRecoveryFrames) < 0) ++notDrawn;
    Quit(module);
    Pump();
    if (!(CurrentDisplayMode() == desktop)) ++wrongDesktop;
    Memory now = MemoryNow();
    last = now;
    ++done;
    std::printf("cycle %d %s: working set %ld KB, private %ld KB\n", cycle, g_options.name,
                Kb(now.workingSet), Kb(now.privateBytes));
    std::fflush(stdout);
  }
  // The growth from before the first init to after the last quit, over the
  // cycles: Wine's heap grows in steps of about 1 MB that fall on whichever
  // cycle crosses them, so a span that leaves out the first cycle moves by
  // a step between two runs of the same calls, and a short run shows it.
  double perCycles = done > 0 ? static_cast<double>(done) : 1.0;
  double wsPerCycle = static_cast<double>(Kb(last.workingSet) - Kb(start.workingSet)) / perCycles;
  double privPerCycle =
      static_cast<double>(Kb(last.privateBytes) - Kb(start.privateBytes)) / perCycles;
  Result(scenario, g_options.name, failedInits == 0 && notDrawn == 0 && wrongDesktop == 0,
         "%d cycles: %d failed inits, %d drew nothing, desktop wrong after %d; per cycle "
         "working set %+.0f KB, private %+.0f KB (before the first: %ld / %ld KB, after the "
         "last: %ld / %ld KB)",
         g_options.cycles, failedInits, notDrawn, wrongDesktop, wsPerCycle, privPerCycle,
         Kb(start.workingSet), Kb(start.privateBytes), Kb(last.workingSet),
         Kb(last.privateBytes));
  std::printf("MEMORY %s %.0f %.0f\n", g_options.name, wsPerCycle, privPerCycle);
  return 0;
}
