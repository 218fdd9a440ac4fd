// Init/quit cycles of the four modules in turn: every start draws, the
// desktop comes back, and the process's memory per cycle: the working set
// and private bytes (what a user's task manager shows) and the bytes in use
// in the process's heaps (what a leaked allocation adds to, whatever the
// heaps keep committed). With --reference, the same cycles of the reference
// library (the same DirectX calls and nothing else) follow in a process of
// their own, and what the two leave in the heaps is compared: what both
// leave is Wine's.

#include <cstdio>
#include <cstring>
#include <string>

#include "soak/soak_host.h"
#include "soak/soak_verdicts.h"

namespace {

struct PerCycle {
  double workingSetKb = 0.0;
  double privateKb = 0.0;
  double heapBytes = 0.0;
};

// Runs this program's cycles with the reference library in a process of
// its own, passes its lines on to this one's output and reads its MEMORY
// line. False when it did not run or gave no such line. The wait is bounded
// by the other process's own watchdog, which ends it when a call hangs.
bool ReferenceCycles(PerCycle* reference) {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  char program[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, program, sizeof(program));
  char line[3 * MAX_PATH];
  std::snprintf(line, sizeof(line), "\"%s\" cycles --cycles %d --name reference --dll \"%s\"",
                program, g_options.cycles, g_options.reference);
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  bool started = CreateProcessA(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &process) != 0;
  CloseHandle(writeEnd);
  bool found = false;
  if (started) {
    CloseHandle(process.hThread);
    std::string pending;
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
      Beat("reference cycles");
      pending.append(buffer, got);
      size_t end = 0;
      while ((end = pending.find('\n')) != std::string::npos) {
        std::string text = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        text += '\n';
        std::fputs(text.c_str(), stdout);
        found = found || std::sscanf(text.c_str(), "MEMORY reference %lf %lf %lf",
                                     &reference->workingSetKb, &reference->privateKb,
                                     &reference->heapBytes) == 3;
      }
      std::fflush(stdout);
    }
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hProcess);
  }
  CloseHandle(readEnd);
  return found;
}

// The "heap-vs-reference" line: what our cycles leave in the heaps next to
// what the reference's leave.
void CompareWithReference(const char* scenario, const PerCycle& ours) {
  PerCycle reference;
  bool ran = ReferenceCycles(&reference);
  Result(scenario, "heap-vs-reference", ran && HeapWithinBound(ours.heapBytes, reference.heapBytes),
         "per cycle in the heaps: %s %.0f B, reference %s (bound: the reference's + %.0f B); "
         "working set and private bytes (Wine's pages, not checked): %s %.0f / %.0f KB, "
         "reference %.0f / %.0f KB",
         g_options.name, ours.heapBytes,
         ran ? (std::to_string(static_cast<long>(reference.heapBytes)) + " B").c_str()
             : "did not run",
         kHeapBoundBytes, g_options.name, ours.workingSetKb, ours.privateKb,
         reference.workingSetKb, reference.privateKb);
}

}  // namespace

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
  std::fflush(stdout);
  if (g_options.reference[0] != '\0') {
    CompareWithReference(scenario, PerCycle{wsPerCycle, privPerCycle, heapPerCycle});
  }
  return 0;
}
