// A host that misuses the callbacks: each misuse is survived as designed,
// and the next proper start still works.

#include <cstdio>
#include <cstring>

#include "host/host_window.h"
#include "host/plugin_ids.h"
#include "soak/soak_host.h"

namespace {

// Flips that 100 paced render calls from a second thread must bring to the
// screen.
constexpr int kPacedFlipsBound = 95;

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

// The visible top-level windows of this process besides the host's: what
// a user would see come up.
BOOL CALLBACK CountShown(HWND window, LPARAM count) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId() && window != g_hostWindow && IsWindowVisible(window)) {
    ++*reinterpret_cast<int*>(count);
  }
  return TRUE;
}

int WindowsShown() {
  int count = 0;
  EnumWindows(CountShown, reinterpret_cast<LPARAM>(&count));
  return count;
}

// What a user sees after a call that must do nothing: no window came up,
// the display is in the desktop's mode, nothing reached the screen, and
// the host window is still usable (a modal box left open would disable
// it).
bool NothingSeen(const DisplayMode& desktop, LONG flipsBefore, char* what, size_t size) {
  int shown = WindowsShown();
  LONG flips = FlipsDone() - flipsBefore;
  bool sameMode = CurrentDisplayMode() == desktop;
  bool hostUsable = IsWindowEnabled(g_hostWindow) != FALSE;
  size_t used = std::strlen(what);
  std::snprintf(what + used, size - used,
                "%d windows shown, %ld flips, display %s, host window %s", shown, flips,
                sameMode ? "in the desktop's mode" : "changed",
                hostUsable ? "usable" : "disabled");
  return shown == 0 && flips == 0 && sameMode && hostUsable;
}

bool RenderBeforeInit(VisModule* module, char* what, size_t size) {
  DisplayMode desktop = CurrentDisplayMode();
  LONG flips = FlipsDone();
  for (int i = 0; i < 10; ++i) {
    module->onRender(module);
    Pump();
  }
  std::snprintf(what, size, "10 renders: ");
  return NothingSeen(desktop, flips, what, size);
}

bool QuitWithoutInit(VisModule* module, char* what, size_t size) {
  DisplayMode desktop = CurrentDisplayMode();
  LONG flips = FlipsDone();
  Quit(module);
  std::snprintf(what, size, "quit returned: ");
  return NothingSeen(desktop, flips, what, size);
}

// After the plug-in's window went without a quit (Escape, or its owner
// destroyed): 20 more renders as the player would still make them reach
// nothing, and the display is the desktop's again.
bool RendersReachNothing(VisModule* module, const DisplayMode& desktop, char* what,
                         size_t size) {
  LONG flips = FlipsDone();
  for (int i = 0; i < 20; ++i) {
    Pump();
    module->onRender(module);
  }
  LONG drawn = FlipsDone() - flips;
  bool desktopBack = CurrentDisplayMode() == desktop;
  size_t used = std::strlen(what);
  std::snprintf(what + used, size - used, "20 renders: %ld flips, desktop %s", drawn,
                desktopBack ? "back" : "not back");
  return drawn == 0 && desktopBack;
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
  std::snprintf(what, size, "window %s after Escape, ", gone ? "gone" : "left");
  bool nothing = RendersReachNothing(module, desktop, what, size);
  Quit(module);
  return gone && nothing;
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
  std::snprintf(what, size, "plug-in window %s with its owner, ", gone ? "went" : "stayed");
  bool nothing = RendersReachNothing(module, desktop, what, size);
  Quit(module);
  return gone && nothing;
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
  bool paced;  // sleep renderDelay between calls, as a host's decoder thread would
};

DWORD WINAPI RenderFromThread(void* parameter) {
  auto* run = static_cast<RenderThread*>(parameter);
  for (int i = 0; i < run->calls; ++i) {
    run->module->onRender(run->module);
    Beat("render from other thread");
    if (run->paced) Sleep(static_cast<DWORD>(run->module->renderDelay));
  }
  return 0;
}

// Runs 'run' on a second thread while this one, the window's, pumps its
// messages; 'toggle' minimizes and restores the window meanwhile. False if
// the thread did not end within a minute.
bool RenderOnSecondThread(RenderThread* run, bool toggle, int* toggles) {
  HANDLE thread = CreateThread(nullptr, 0, RenderFromThread, run, 0, nullptr);
  if (thread == nullptr) return false;
  double end = NowMs() + 60000;
  HWND window = PluginWindow();
  while (NowMs() < end &&
         MsgWaitForMultipleObjects(1, &thread, FALSE, 20, QS_ALLINPUT) != WAIT_OBJECT_0) {
    Pump();
    if (toggle && window != nullptr && IsWindow(window)) {
      SendMessageA(window, WM_SYSCOMMAND, *toggles % 2 == 0 ? SC_MINIMIZE : SC_RESTORE, 0);
      ++*toggles;
    }
    Beat("pump for other thread");
  }
  if (window != nullptr && IsWindow(window) && IsIconic(window)) {
    SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
  }
  bool finished = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
  CloseHandle(thread);
  Pump();
  return finished;
}

bool RenderFromOtherThread(VisModule* module, char* what, size_t size) {
  DisplayMode desktop = CurrentDisplayMode();
  if (!Init(module, g_hostWindow)) return std::snprintf(what, size, "init failed"), false;
  RenderUntilFlips(module, 5, kRecoveryFrames);
  // Back to back while the window's own thread minimizes and restores the
  // window, which loses and restores the surfaces the frames use.
  RenderThread stormy = {module, 300, false};
  int toggles = 0;
  bool stormyFinished = RenderOnSecondThread(&stormy, true, &toggles);
  RenderUntilFlips(module, 5, kRecoveryFrames);
  // Then paced as a host's decoder thread calls it, the window left alone:
  // each call must bring a frame to the screen.
  RenderThread paced = {module, 100, true};
  LONG flips = FlipsDone();
  bool pacedFinished = RenderOnSecondThread(&paced, false, &toggles);
  LONG drawn = FlipsDone() - flips;
  long lit = LitPixels();
  Quit(module);
  bool desktopBack = CurrentDisplayMode() == desktop;
  std::snprintf(what, size,
                "300 renders from a second thread %s while the window was minimized and "
                "restored %d times; then 100 paced renders %s: %ld flips (bound %d), lit pixels "
                "%ld; desktop %s",
                stormyFinished ? "returned" : "did not return", toggles,
                pacedFinished ? "returned" : "did not return", drawn, kPacedFlipsBound, lit,
                desktopBack ? "back" : "not back");
  return stormyFinished && pacedFinished && drawn >= kPacedFlipsBound && lit > 0 && desktopBack;
}

bool ConfigBeforeInit(VisModule* module, char* what, size_t size) {
  DisplayMode desktop = CurrentDisplayMode();
  LONG flips = FlipsDone();
  HANDLE closer = StartCloser();
  LONG before = DialogsClosed();
  module->hostWindow = g_hostWindow;
  module->onConfig(module);
  StopCloser(closer);
  LONG boxes = DialogsClosed() - before;
  ShownDialog shown = LastShownDialog();
  bool about = boxes == 1 && std::strcmp(shown.caption, "About") == 0 &&
               std::strstr(shown.text, "Quillonde") != nullptr && shown.owner == g_hostWindow;
  std::snprintf(what, size, "message boxes shown: %ld, \"%s\" saying \"%s\", owned by %s; then ", boxes,
                shown.caption, shown.text,
                shown.owner == g_hostWindow ? "the host window" : "another window");
  return NothingSeen(desktop, flips, what, size) && about;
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
