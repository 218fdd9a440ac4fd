// Init/quit cycles of the four modules in turn: every start draws, the
// desktop comes back, and the process's memory per cycle: the working set
// and private bytes (what a user's task manager shows) and the bytes in use
// in the process's heaps (what a leaked allocation adds to, whatever the
// heaps keep committed).

#include <cstdio>

#include "soak/soak_host.h"

int Cycles() {
  const char* scenario = "cycles";
  DisplayMode desktop = CurrentDisplayMode();
  Memory start = MemoryNow();
  Memory last{};
  // The heap in use is counted from after the first round of the four
  // modules (from after the first cycle in a run shorter than two rounds):
  // the first use of each module makes one-time allocations of the system's
  // (4 KB in all here, the same for the reference), which are not a leak.
  SIZE_T heapAfterFirst = 0, heapLast = 0;
  int baseline = 1;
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
    if (!(CurrentDisplayMode() == desktop)) ++wrongDesktop;
    Memory now = MemoryNow();
    SIZE_T heap = HeapBytesInUse();
    last = now;
    heapLast = heap;
    if (done == 0 || (done == 3 && g_options.cycles >= 8)) heapAfterFirst = heap;
    if (done == 0 || (done == 3 && g_options.cycles >= 8)) baseline = done + 1;
    ++done;
    std::printf("cycle %d %s: working set %ld KB, private %ld KB, heap in use %lu B\n", cycle,
                g_options.name, Kb(now.workingSet), Kb(now.privateBytes),
                static_cast<unsigned long>(heap));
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
  // The heap in use moves by the blocks each cycle leaves behind, exactly.
  double heapPerCycle =
      done > baseline
          ? (static_cast<double>(heapLast) - static_cast<double>(heapAfterFirst)) /
                (done - baseline)
          : 0.0;
  Result(scenario, g_options.name, failedInits == 0 && notDrawn == 0 && wrongDesktop == 0,
         "%d cycles: %d failed inits, %d drew nothing, desktop wrong after %d; per cycle heap in "
         "use %+.0f B (after cycle %d on), working set %+.0f KB, private %+.0f KB (before the first: %ld / %ld KB, "
         "after the last: %ld / %ld KB)",
         g_options.cycles, failedInits, notDrawn, wrongDesktop, heapPerCycle, baseline, wsPerCycle,
         privPerCycle, Kb(start.workingSet), Kb(start.privateBytes), Kb(last.workingSet),
         Kb(last.privateBytes));
  std::printf("MEMORY %s %.0f %.0f %.0f\n", g_options.name, wsPerCycle, privPerCycle,
              heapPerCycle);
  return 0;
}
