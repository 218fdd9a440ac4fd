// Measures the plug-in's render call the way the player paces it (one call,
// then renderDelay ms of sleep) for each module, and the process memory
// around start-up, rendering and shutdown, including repeated init/quit
// cycles to show whether anything leaks.
//
//   zarn_bench [--frames N] [--cycles N] [--dll path]

#include <windows.h>
#include <ddraw.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/player_host.h"
#include "host/waveform.h"

namespace {

constexpr UINT WM_D3D_GET_SURFACE = 2026;
constexpr int kCycleFrames = 10;

struct Memory {
  SIZE_T workingSet = 0;
  SIZE_T privateBytes = 0;
};

Memory MemoryNow() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return {counters.WorkingSetSize, counters.PagefileUsage};
}

struct BenchRun {
  VisModule* module = nullptr;
  HWND hostWindow = nullptr;
  HMODULE library = nullptr;
  int framesWanted = 0;
  bool initOk = false;
  int frames = 0;
  DWORD width = 0, height = 0, bits = 0;
  std::vector<double> times;
  Memory beforeInit, afterInit, afterFrames, afterQuit;
  double initMs = 0, quitMs = 0;
};

double NowMs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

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

void ReadMode(BenchRun* run) {
  HWND window = FindWindowA("ZarnWinampPlugin", "Zarn Plug-in");
  auto* surface =
      reinterpret_cast<IDirectDrawSurface*>(SendMessageA(window, WM_D3D_GET_SURFACE, 0, 0));
  if (surface == nullptr) return;
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  if (SUCCEEDED(surface->GetSurfaceDesc(&desc))) {
    run->width = desc.dwWidth;
    run->height = desc.dwHeight;
    run->bits = desc.ddpfPixelFormat.dwRGBBitCount;
  }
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
  ReadMode(run);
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

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

long Kb(SIZE_T bytes) {
  return static_cast<long>(bytes / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 500;
  int cycles = 10;
  char dllPath[MAX_PATH] = "";
  for (int i = 1; i < argc; ++i) {
    bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--frames") == 0 && hasValue) {
      frames = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--cycles") == 0 && hasValue) {
      cycles = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--dll") == 0 && hasValue) {
      std::snprintf(dllPath, sizeof(dllPath), "%s", argv[++i]);
    } else {
      std::fprintf(stderr, "usage: zarn_bench [--frames N] [--cycles N] [--dll path]\n");
      return 2;
    }
  }
  if (dllPath[0] == '\0') PathBesideProgram("..\\vis_zarn.dll", dllPath, sizeof(dllPath));

  Memory beforeLoad = MemoryNow();
  PluginLibrary library;
  if (!library.Load(dllPath)) return 1;
  HWND hostWindow = CreateHostWindow(GetModuleHandleA(nullptr));
  std::printf("memory (KB, working set / private): before load %ld / %ld, after load %ld / %ld\n",
              Kb(beforeLoad.workingSet), Kb(beforeLoad.privateBytes), Kb(MemoryNow().workingSet),
              Kb(MemoryNow().privateBytes));
  std::printf("\n%-18s %-12s %7s %7s %7s %9s %9s %9s | %-15s %-15s %-15s %-15s\n", "module", "mode",
              "init", "quit", "frames", "median", "p99", "max", "before init", "after init",
              "after frames", "after quit");
  std::printf("%-18s %-12s %7s %7s %7s %9s %9s %9s | %-15s %-15s %-15s %-15s\n", "", "", "ms", "ms",
              "", "ms", "ms", "ms", "WS/priv KB", "WS/priv KB", "WS/priv KB", "WS/priv KB");

  int exitCode = 0;
  for (int index = 0; index < 4; ++index) {
    BenchRun run;
    run.module = library.Module(index);
    run.hostWindow = hostWindow;
    run.library = library.module;
    run.framesWanted = frames;
    if (!RunOnThread(&run)) {
      std::printf("%-18s init failed\n", run.module->moduleDescription);
      exitCode = 1;
      continue;
    }
    char mode[32];
    std::snprintf(mode, sizeof(mode), "%lux%lux%lu", run.width, run.height, run.bits);
    auto pair = [](const Memory& m) {
      static char text[4][32];
      static int slot = 0;
      char* out = text[slot++ % 4];
      std::snprintf(out, 32, "%ld/%ld", Kb(m.workingSet), Kb(m.privateBytes));
      return out;
    };
    std::printf("%-18s %-12s %7.0f %7.0f %7d %9.3f %9.3f %9.3f | %-15s %-15s %-15s %-15s\n",
                run.module->moduleDescription, mode, run.initMs, run.quitMs, run.frames,
                Percentile(run.times, 0.5), Percentile(run.times, 0.99), Percentile(run.times, 1.0),
                pair(run.beforeInit), pair(run.afterInit), pair(run.afterFrames),
                pair(run.afterQuit));
  }

  std::printf("\ninit/quit cycles of \"%s\" (%d frames each):\n",
              library.Module(0)->moduleDescription, kCycleFrames);
  Memory first{}, last{};
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    BenchRun run;
    run.module = library.Module(0);
    run.hostWindow = hostWindow;
    run.library = library.module;
    run.framesWanted = kCycleFrames;
    if (!RunOnThread(&run)) {
      std::printf("cycle %d: init failed\n", cycle);
      exitCode = 1;
      break;
    }
    if (cycle == 1) first = run.afterQuit;
    last = run.afterQuit;
    std::printf("  cycle %2d after quit: %ld / %ld KB\n", cycle, Kb(run.afterQuit.workingSet),
                Kb(run.afterQuit.privateBytes));
  }
  std::printf("growth from cycle 1 to %d: working set %+ld KB, private %+ld KB\n", cycles,
              Kb(last.workingSet) - Kb(first.workingSet),
              Kb(last.privateBytes) - Kb(first.privateBytes));
  DestroyWindow(hostWindow);
  library.Unload();
  return exitCode;
}
