// A host that misuses the callbacks: each misuse is survived as designed,
// and the next proper start still works.

#include <cstdio>

#include "host/host_window.h"
#include "host/plugin_ids.h"
#include "soak/soak_host.h"

namespace {

// After each misuse the next proper start must work: init, frames on the
// screen, quit, the desktop mode back.
bool ProperRun(VisModule* module, char* why, size_t size) {
  DisplayMode desktop = CurrentDisplayMode();
  if (!Init(module, g_hostWindow)) {
    std::snprintf(why, size, "next init failed");
    return false;
  }
  int frames = RenderUntilFlips(module, 5, kRecoveryFrames);
  Quit(module);
  DisplayMode after = CurrentDisplayMode();
  if (frames < 0) {
    std::snprintf(why, size, "next run drew nothing");
    return false;
  }
  if (!(after == desktop)) {
    std::snprintf(why, size, "desktop %s after the next run, expected %s", ModeText(after),
                  ModeText(desktop));
    return false;
  }
  std::snprintf(why, size, "next run: %d frames to 5 flips", frames);
  return true;
}

struct MisuseCase {
  const char* name;
  // Returns true if the misuse was survived as designed; 'what' says how.
  bool (*run)(VisModule* module, char* what, size_t size);
};

bool RenderBeforeInit(VisModule* module, char* what, size_t size) {
  int nonzero = 0;
  LONG flips = FlipsDone();
  for (int i = 0; i < 10; ++i) nonzero += module->onRender(module) != 0;
  std::snprintf(what, size, "10 renders: %d nonzero, %ld flips", nonzero, FlipsDone() - flips);
  return nonzero == 0 && FlipsDone() == flips;
}

bool QuitWithoutInit(VisModule* module, char* what, size_t size) {
  Quit(module);
  std::snprintf(what, size, "quit returned");
  return PluginWindow() == nullptr;
}

bool QuitTwice(VisModule* module, char* what, size_t size) {
  DisplayMode desktop = CurrentDisplayMode();
  if (!Init(module, g_hostWindow)) return std::snprintf(what, size, "init failed"), false;
  RenderUntilFlips(module, 5, kRecoveryFrames);
  Quit(module);
  Quit(module);
  bool ok = PluginWindow() == nullptr && CurrentDisplayMode() == desktop;
  std::snprintf(what, size, "both quits returned, window %s", ok ? "gone" : "left");
  return ok;
}

bool InitTwice(VisModule* module, char* what, size_t size) {
  if (!Init(module, g_hostWindow)) return std::snprintf(what, size, "init failed"), false;
  RenderUntilFlips(module, 5, kRecoveryFrames);
  bool second = Init(Module(2), g_hostWindow);
  Pump();
  int frames = RenderUntilFlips(module, 5, kRecoveryFrames);
  Quit(module);
  std::snprintf(what, size, "second init %s, first run %s", second ? "accepted" : "refused",
                frames > 0 ? "still drawing" : "stopped drawing");
  return !second && frames > 0;
}

bool InitAfterFailedInit(VisModule* module, char* what, size_t size) {
  // A record without the library's instance handle.
  module->hostWindow = g_hostWindow;
  module->libraryInstance = nullptr;
  bool first = module->onInit(module) == 0;
  if (first) Quit(module);
  // Another running instance (a window with the plug-in's class and title).
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kPluginWindowClass;
  RegisterClassA(&windowClass);
  HWND impostor = CreateWindowExA(0, kPluginWindowClass, kPluginWindowTitle, WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
  bool second = Init(module, g_hostWindow);
  if (second) Quit(module);
  DestroyWindow(impostor);
  UnregisterClassA(kPluginWindowClass, windowClass.hInstance);
  Pump();
  std::snprintf(what, size, "init without instance %s, init beside another instance %s",
                first ? "accepted" : "refused", second ? "accepted" : "refused");
  return !first && !second;
}

bool RenderAfterEscape(VisModule* module, char* what, size_t size) {
  DisplayMode desktop = CurrentDisplayMode();
  if (!Init(module, g_hostWindow)) return std::snprintf(what, size, "init failed"), false;
  RenderUntilFlips(module, 5, kRecoveryFrames);
  HWND window = PluginWindow();
  PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  Pump();
  bool gone = !IsWindow(window);
  LONG flips = FlipsDone();
  int nonzero = 0;
  for (int i = 0; i < 20; ++i) {
    Pump();
    nonzero += module->onRender(module) != 0;
  }
  bool desktopBack = CurrentDisplayMode() == desktop;
  Quit(module);
  std::snprintf(what, size, "window %s after Escape, 20 renders: %d nonzero, %ld flips, desktop %s",
                gone ? "gone" : "left", nonzero, FlipsDone() - flips,
                desktopBack ? "back" : "not back");
  return gone && nonzero == 0 && FlipsDone() == flips && desktopBack;
}

bool NullHostWindow(VisModule* module, char* what, size_t size) {
  DisplayMode desktop = CurrentDisplayMode();
  if (!Init(module, nullptr)) return std::snprintf(what, size, "init failed"), false;
  int frames = RenderUntilFlips(module, 5, kRecoveryFrames);
  Quit(module);
  bool ok = frames > 0 && CurrentDisplayMode() == desktop;
  std::snprintf(what, size, "ran without an owner: %s", frames > 0 ? "drew" : "drew nothing");
  return ok;
}

bool HostWindowDestroyed(VisModule* module, char* what, size_t size) {
  DisplayMode desktop = CurrentDisplayMode();
  HWND host = CreateHostWindow(GetModuleHandleA(nullptr), "doomed host");
  if (!Init(module, host)) {
    DestroyWindow(host);
    return std::snprintf(what, size, "init failed"), false;
  }
  RenderUntilFlips(module, 5, kRecoveryFrames);
  HWND window = PluginWindow();
  DestroyWindow(host);  // takes the plug-in window, which it owns, with it
  Pump();
  bool gone = !IsWindow(window);
  LONG flips = FlipsDone();
  int nonzero = 0;
  for (int i = 0; i < 20; ++i) {
    Pump();
    nonzero += module->onRender(module) != 0;
  }
  bool desktopBack = CurrentDisplayMode() == desktop;
  Quit(module);
  std::snprintf(what, size,
                "plug-in window %s with its owner, 20 renders: %d nonzero, %ld flips, desktop %s",
                gone ? "went" : "stayed", nonzero, FlipsDone() - flips,
                desktopBack ? "back" : "not back");
  return gone && nonzero == 0 && FlipsDone() == flips && desktopBack;
}

bool UnloadAndReload(VisModule* module, char* what, size_t size) {
  if (!Init(module, g_hostWindow)) return std::snprintf(what, size, "init failed"), false;
  RenderUntilFlips(module, 5, kRecoveryFrames);
  Quit(module);
  UnloadPlugin();
  bool loaded = LoadPlugin();
  std::snprintf(what, size, "library %s", loaded ? "loaded again" : "did not load again");
  return loaded;
}

struct RenderThread {
  VisModule* module;
  int calls;
  int nonzero;
};

DWORD WINAPI RenderFromThread(void* parameter) {
  auto* run = static_cast<RenderThread*>(parameter);
  for (int i = 0; i < run->calls; ++i) {
    if (run->module->onRender(run->module) != 0) ++run->nonzero;
    Beat("render from other thread");
  }
  return 0;
}

bool RenderFromOtherThread(VisModule* module, char* what, size_t size) {
  DisplayMode desktop = CurrentDisplayMode();
  if (!Init(module, g_hostWindow)) return std::snprintf(what, size, "init failed"), false;
  RenderUntilFlips(module, 5, kRecoveryFrames);
  RenderThread run = {module, 300, 0};
  LONG flips = FlipsDone();
  HANDLE thread = CreateThread(nullptr, 0, RenderFromThread, &run, 0, nullptr);
  double end = NowMs() + 60000;
  HWND window = PluginWindow();
  int toggles = 0;
  // Meanwhile the window's own thread minimizes and restores the window,
  // which loses and restores the surfaces the other thread's frames use.
  while (thread != nullptr && NowMs() < end &&
         MsgWaitForMultipleObjects(1, &thread, FALSE, 20, QS_ALLINPUT) != WAIT_OBJECT_0) {
    Pump();
    if (window != nullptr && IsWindow(window)) {
      SendMessageA(window, WM_SYSCOMMAND, toggles % 2 == 0 ? SC_MINIMIZE : SC_RESTORE, 0);
      ++toggles;
    }
    Beat("pump for other thread");
  }
  if (window != nullptr && IsWindow(window) && IsIconic(window)) {
    SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
  }
  bool finished = thread != nullptr && WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
  if (thread != nullptr) CloseHandle(thread);
  LONG drawn = FlipsDone() - flips;
  Quit(module);
  bool desktopBack = CurrentDisplayMode() == desktop;
  std::snprintf(what, size,
                "300 renders from a second thread %s while the window was minimized and "
                "restored %d times: %ld flips, desktop %s",
                finished ? "returned" : "did not return", toggles, drawn,
                desktopBack ? "back" : "not back");
  return finished && run.nonzero == 0 && desktopBack;
}

bool ConfigBeforeInit(VisModule* module, char* what, size_t size) {
  HANDLE closer = StartCloser();
  LONG before = DialogsClosed();
  module->hostWindow = g_hostWindow;
  module->onConfig(module);
  StopCloser(closer);
  std::snprintf(what, size, "configuration box shown and closed (%ld)",
                DialogsClosed() - before);
  return true;
}

}  // namespace

int Misuse() {
  const char* scenario = "misuse";
  static const MisuseCase kCases[] = {
      {"render-before-init", RenderBeforeInit},
      {"quit-without-init", QuitWithoutInit},
      {"quit-twice", QuitTwice},
      {"init-twice", InitTwice},
      {"init-after-failed-init", InitAfterFailedInit},
      {"render-after-escape", RenderAfterEscape},
      {"null-host-window", NullHostWindow},
      {"host-window-destroyed", HostWindowDestroyed},
      {"dll-unloaded-and-reloaded", UnloadAndReload},
      {"render-from-other-thread", RenderFromOtherThread},
      {"config-before-init", ConfigBeforeInit},
  };
  for (const MisuseCase& entry : kCases) {
    char what[256] = "";
    char next[128] = "";
    Beat(entry.name);
    bool survived = entry.run(Module(0), what, sizeof(what));
    bool recovered = g_plugin.header != nullptr && ProperRun(Module(0), next, sizeof(next));
    Result(scenario, entry.name, survived && recovered, "%s; %s", what, next);
  }
  return 0;
}
