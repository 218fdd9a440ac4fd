// Drives a plug-in DLL (vis_zarn.dll, or the benchmark's reference
// zarn_reference.dll) the way the player does, on a thread of its own:
//
//   zarn_bench [--dll path] --paced N    N render calls per module, each
//       followed by renderDelay ms of sleep; the time of the render call
//       as the player sees it: "paced,<module>,<p50>,<p95>,<p99>,<max>"
//   zarn_bench [--dll path] --cycles N   N init/quit cycles of module 0
//       with 10 frames each; the process memory after each quit:
//       "memory,<cycle>,<working set KB>,<private KB>", and after loading
//       the library as cycle 0
//
// Without --dll it drives build/vis_zarn.dll. Output is CSV on stdout (see
// scripts/bench).

#include <windows.h>
#include <ddraw.h>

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
  Memory beforeInit, afterInit, afterFrames, afterQuit;
  double initMs = 0, quitMs = 0;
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
  run->beforeInit = MemoryNow();
  double start = NowMs();
  if (module->onInit(module) != 0) return 0;
  run->initMs = NowMs() - start;
  run->initOk = true;
  run->afterInit = MemoryNow();
  RunRenderLoop(module, Fill, MoreFrames, run, Record);
  run->afterFrames = MemoryNow();
  start = NowMs();
  module->onQuit(module);
  run->quitMs = NowMs() - start;
  run->afterQuit = MemoryNow();
  return 0;
}

bool RunOnThread(BenchRun* run) {
  HANDLE thread = CreateThread(nullptr, 0, RunModule, run, 0, nullptr);
  if (thread == nullptr) return false;
  for (;;) {
    DWORD wait = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) break;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  CloseHandle(thread);
  return run->initOk;
}

}  // namespace

int main(int argc, char** argv) {
  int paced = 0;
  int cycles = 0;
  char dllPath[MAX_PATH] = "";
  for (int i = 1; i < argc; ++i) {
    bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--paced") == 0 && hasValue) {
      paced = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--cycles") == 0 && hasValue) {
      cycles = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--dll") == 0 && hasValue) {
      std::snprintf(dllPath, sizeof(dllPath), "%s", argv[++i]);
    } else {
      paced = cycles = 0;
      break;
    }
  }
  if (paced <= 0 && cycles <= 0) {
    std::fprintf(stderr, "usage: zarn_bench [--dll path] --paced N | --cycles N\n");
    return 2;
  }
  if (dllPath[0] == '\0') PathBesideProgram("..\\vis_zarn.dll", dllPath, sizeof(dllPath));

  PluginLibrary library;
  if (!library.Load(dllPath)) return 1;
  HWND hostWindow = CreateHostWindow(GetModuleHandleA(nullptr));
  int exitCode = 0;

  for (int index = 0; paced > 0 && index < 4; ++index) {
    BenchRun run;
    run.module = library.Module(index);
    run.hostWindow = hostWindow;
    run.library = library.module;
    run.framesWanted = paced;
    if (!RunOnThread(&run)) {
      std::fprintf(stderr, "%s: init failed\n", run.module->moduleDescription);
      exitCode = 1;
      continue;
    }
    std::printf("paced,%d,%.4f,%.4f,%.4f,%.4f\n", index, Percentile(run.times, 0.5),
                Percentile(run.times, 0.95), Percentile(run.times, 0.99),
                Percentile(run.times, 1.0));
    std::fflush(stdout);
  }

  if (cycles > 0) {
    Memory loaded = MemoryNow();
    std::printf("memory,0,%ld,%ld\n", Kb(loaded.workingSet), Kb(loaded.privateBytes));
  }
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    BenchRun run;
    run.module = library.Module(0);
    run.hostWindow = hostWindow;
    run.library = library.module;
    run.framesWanted = kCycleFrames;
    if (!RunOnThread(&run)) {
      std::fprintf(stderr, "cycle %d: init failed\n", cycle);
      exitCode = 1;
      break;
    }
    std::printf("memory,%d,%ld,%ld\n", cycle, Kb(run.afterQuit.workingSet),
                Kb(run.afterQuit.privateBytes));
    std::fflush(stdout);
  }
  DestroyWindow(hostWindow);
  library.Unload();
  return exitCode;
}
