// Shows the plug-in the way the player runs it. Each module run gets its
// own thread (as the player starts one per visualization) that calls init,
// then pumps its messages and renders until the run's time is up, a
// WM_QUIT arrives (Escape in the plug-in window) or render fails, then
// calls quit. Runs cycle through the four modules unless one is chosen.
//
//   zarn_demo [--module 0..3] [--seconds total] [--per-module seconds] [--dll path]

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/player_host.h"
#include "host/waveform.h"

namespace {

struct DemoRun {
  VisModule* module;
  HWND hostWindow;
  HMODULE library;
  DWORD runMilliseconds;  // how long the module renders once it is up
  DWORD demoEndTick;      // the run ends by then at the latest
  DWORD endTick = 0;
  DWORD startTick = 0;
  bool escaped = false;
  bool initFailed = false;
};

void FillFromClock(VisModule* module, void* context) {
  auto* run = static_cast<DemoRun*>(context);
  FillWaveform(module, (GetTickCount() - run->startTick) / 1000.0);
}

bool BeforeEnd(void* context) {
  auto* run = static_cast<DemoRun*>(context);
  return static_cast<LONG>(GetTickCount() - run->endTick) < 0;
}

DWORD WINAPI RunModule(void* parameter) {
  auto* run = static_cast<DemoRun*>(parameter);
  VisModule* module = run->module;
  module->hostWindow = run->hostWindow;
  module->libraryInstance = run->library;
  if (module->onInit(module) != 0) {
    // The player calls no quit after a failed init.
    run->initFailed = true;
    return 0;
  }
  // Start-up takes a while (the first one enumerates the display drivers):
  // the module's time counts from when it is up.
  run->startTick = GetTickCount();
  run->endTick = run->startTick + run->runMilliseconds;
  if (static_cast<LONG>(run->endTick - run->demoEndTick) > 0) run->endTick = run->demoEndTick;
  RenderLoopResult result = RunRenderLoop(module, FillFromClock, BeforeEnd, run);
  module->onQuit(module);
  run->escaped = result.quitMessage;
  std::printf("%-18s %5d frames%s\n", module->moduleDescription, result.frames,
              result.quitMessage ? " (ended by the plug-in)" : "");
  return 0;
}

// Keeps the host window's messages flowing while a run's thread works.
void PumpUntilSignalled(HANDLE thread) {
  for (;;) {
    DWORD wait = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) return;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) continue;
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int onlyModule = -1;
  double totalSeconds = 24.0;
  double perModuleSeconds = 6.0;
  char dllPath[MAX_PATH] = "";
  for (int i = 1; i < argc; ++i) {
    bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--module") == 0 && hasValue) {
      onlyModule = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
      totalSeconds = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--per-module") == 0 && hasValue) {
      perModuleSeconds = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--dll") == 0 && hasValue) {
      std::snprintf(dllPath, sizeof(dllPath), "%s", argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: zarn_demo [--module 0..3] [--seconds total] [--per-module seconds] "
                   "[--dll path]\n");
      return 2;
    }
  }
  if (dllPath[0] == '\0') PathBesideProgram("..\\vis_zarn.dll", dllPath, sizeof(dllPath));

  PluginLibrary library;
  if (!library.Load(dllPath)) return 1;
  std::printf("%s\n", library.header->libraryDescription);
  if (onlyModule >= 0 && library.Module(onlyModule) == nullptr) {
    std::fprintf(stderr, "no module %d\n", onlyModule);
    return 2;
  }

  HWND hostWindow = CreateHostWindow(GetModuleHandleA(nullptr));
  ShowWindow(hostWindow, SW_SHOWNOACTIVATE);
  DWORD demoEnd = GetTickCount() + static_cast<DWORD>(totalSeconds * 1000.0);
  int exitCode = 0;
  for (int index = onlyModule >= 0 ? onlyModule : 0;
       static_cast<LONG>(GetTickCount() - demoEnd) < 0;
       index = onlyModule >= 0 ? onlyModule : (index + 1) % 4) {
    DemoRun run{};
    run.module = library.Module(index);
    run.hostWindow = hostWindow;
    run.library = library.module;
    run.demoEndTick = demoEnd;
    run.runMilliseconds =
        static_cast<DWORD>((onlyModule >= 0 ? totalSeconds : perModuleSeconds) * 1000.0);
    HANDLE thread = CreateThread(nullptr, 0, RunModule, &run, 0, nullptr);
    if (thread == nullptr) return 1;
    PumpUntilSignalled(thread);
    CloseHandle(thread);
    if (run.initFailed) {
      std::fprintf(stderr, "init of \"%s\" failed\n", run.module->moduleDescription);
      exitCode = 1;
      break;
    }
    if (run.escaped) break;
  }
  DestroyWindow(hostWindow);
  std::printf("keys forwarded to the host window: %ld\n", HostKeysReceived());
  library.Unload();
  return exitCode;
}
