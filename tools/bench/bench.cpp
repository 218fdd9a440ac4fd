// Drives plug-in DLLs (vis_zarn.dll, the benchmark's reference
// zarn_reference.dll, or any other with the same export) the way the player
// does, on a thread of its own:
//
//   zarn_bench --paced N --dll A --dll B [--pairs K]
//       A and B take turns in blocks, K pairs of them, the order within a
//       pair alternating (AB, BA, ...); a block is init, N render calls of
//       one module each followed by renderDelay ms of sleep, quit, for each
//       of the four modules. The time of the render call as the player
//       sees it: "paced,<pair>,<A|B>,<module>,<p50>,<p95>,<p99>,<max>".
//       Naming the same DLL twice is the control: the library is loaded
//       once and takes turns with itself.
//   zarn_bench --cycles N --dll A
//       N init/quit cycles of module 0 with 10 frames each; after loading
//       the library (cycle 0) and after each quit, the process memory:
//       "memory,<cycle>,<working set KB>,<private KB>,<heap bytes>", the
//       last the bytes in use in every heap of the process (a leak of the
//       plug-in's heap memory shows there to the byte, while working set
//       and private bytes move in Wine's steps of pages and megabytes).
//
// Output is CSV on stdout (see scripts/bench and summarize.py).

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/clock.h"
#include "host/memory.h"
#include "host/player_host.h"
#include "host/stats.h"
#include "host/waveform.h"

namespace {

constexpr int kCycleFrames = 10;

struct BenchRun {
  VisModule* module = nullptr;
  HWND hostWindow = nullptr;
  HMODULE library = nullptr;
  int framesWanted = 0;
  bool initOk = false;
  int frames = 0;
  std::vector<double> times;
};

void Fill(VisModule* module, void* context) {
  auto* run = static_cast<BenchRun*>(context);
  FillWaveform(module, run->frames * 0.013);
}

bool MoreFrames(void* context) {
  auto* run = static_cast<BenchRun*>(context);
  return run->frames < run->framesWanted;
}

void Record(VisModule*, double ms, void* context) {
  auto* run = static_cast<BenchRun*>(context);
  run->times.push_back(ms);
  ++run->frames;
}

DWORD WINAPI RunModule(void* parameter) {
  auto* run = static_cast<BenchRun*>(parameter);
  VisModule* module = run->module;
  module->hostWindow = run->hostWindow;
  module->libraryInstance = run->library;
  if (module->onInit(module) != 0) return 0;
  run->initOk = true;
  RunRenderLoop(module, Fill, MoreFrames, run, Record);
  module->onQuit(module);
  return 0;
}

// The player's main thread goes on pumping its messages while the module
// runs on its own thread. Bounded: a run that hangs ends the program.
bool RunOnThread(BenchRun* run) {
  HANDLE thread = CreateThread(nullptr, 0, RunModule, run, 0, nullptr);
  if (thread == nullptr) return false;
  const double deadline = NowMs() + 120000.0;
  for (;;) {
    DWORD wait = MsgWaitForMultipleObjects(1, &thread, FALSE, 1000, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) break;
    if (NowMs() > deadline) {
      std::fprintf(stderr, "a run took more than two minutes\n");
      ExitProcess(3);
    }
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  CloseHandle(thread);
  return run->initOk;
}

void PrintMemory(int cycle) {
  Memory memory = MemoryNow();
  std::printf("memory,%d,%ld,%ld,%llu\n", cycle, Kb(memory.workingSet), Kb(memory.privateBytes),
              static_cast<unsigned long long>(HeapBytesInUse()));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int paced = 0;
  int cycles = 0;
  int pairs = 5;
  const char* dlls[2] = {};
  int dllCount = 0;
  bool valid = true;
  for (int i = 1; i < argc && valid; ++i) {
    bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--paced") == 0 && hasValue) {
      paced = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--cycles") == 0 && hasValue) {
      cycles = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--pairs") == 0 && hasValue) {
      pairs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--dll") == 0 && hasValue && dllCount < 2) {
      dlls[dllCount++] = argv[++i];
    } else {
      valid = false;
    }
  }
  valid = valid && pairs > 0 &&
          ((paced > 0 && cycles == 0 && dllCount == 2) ||
           (cycles > 0 && paced == 0 && dllCount == 1));
  if (!valid) {
    std::fprintf(stderr,
                 "usage: zarn_bench --paced N --dll A --dll B [--pairs K]\n"
                 "       zarn_bench --cycles N --dll A\n");
    return 2;
  }

  // The same path twice is one library taking turns with itself.
  PluginLibrary libraries[2];
  for (int i = 0; i < dllCount; ++i) {
    if (!libraries[i].Load(dlls[i])) return 1;
  }
  HWND hostWindow = CreateHostWindow(GetModuleHandleA(nullptr));
  int exitCode = 0;

  for (int pair = 0; paced > 0 && pair < pairs; ++pair) {
    for (int slot = 0; slot < 2; ++slot) {
      const int which = pair % 2 == 0 ? slot : 1 - slot;
      for (int index = 0; index < 4; ++index) {
        BenchRun run;
        run.module = libraries[which].Module(index);
        run.hostWindow = hostWindow;
        run.library = libraries[which].module;
        run.framesWanted = paced;
        if (!RunOnThread(&run)) {
          std::fprintf(stderr, "%s: init failed\n", run.module->moduleDescription);
          exitCode = 1;
          continue;
        }
        std::printf("paced,%d,%c,%d,%.4f,%.4f,%.4f,%.4f\n", pair, which == 0 ? 'A' : 'B', index,
                    Percentile(run.times, 0.5), Percentile(run.times, 0.95),
                    Percentile(run.times, 0.99), Percentile(run.times, 1.0));
        std::fflush(stdout);
      }
    }
  }

  if (cycles > 0) PrintMemory(0);
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    BenchRun run;
    run.module = libraries[0].Module(0);
    run.hostWindow = hostWindow;
    run.library = libraries[0].module;
    run.framesWanted = kCycleFrames;
    if (!RunOnThread(&run)) {
      std::fprintf(stderr, "cycle %d: init failed\n", cycle);
      exitCode = 1;
      break;
    }
    PrintMemory(cycle);
  }
  DestroyWindow(hostWindow);
  for (int i = dllCount - 1; i >= 0; --i) libraries[i].Unload();
  return exitCode;
}
