// Hostile window messages: random messages with junk parameters sent on
// the host's own thread, and posted from another process while the host
// renders.

#include <cstdio>

#include "host/plugin_ids.h"
#include "soak/soak_host.h"

int Hostile() {
  const char* scenario = "hostile";
  VisModule* module = Module(1);
  DisplayMode desktop = CurrentDisplayMode();
  if (!StartDrawing(scenario, module)) return 1;
  DisplayMode mode = CurrentDisplayMode();
  HWND window = PluginWindow();
  LPARAM knownPointer = SendMessageA(window, WM_D3D_GET_CONTEXT, 0, 0);
  HANDLE closer = StartCloser();

  // Sent on the host's own thread, a frame after every few messages.
  Random random(static_cast<uint32_t>(g_options.seed));
  int sent = 0;
  for (; sent < g_options.messages && IsWindow(window); ++sent) {
    HostileMessage m = NextHostileMessage(random, knownPointer, true);
    static char stage[96];
    std::snprintf(stage, sizeof(stage), "send #%d: message 0x%04x wParam 0x%08lx lParam 0x%08lx",
                  sent, m.message, static_cast<unsigned long>(m.wParam),
                  static_cast<unsigned long>(m.lParam));
    Beat(stage);
    SendMessageA(window, m.message, m.wParam, m.lParam);
    if (sent % 8 == 0) Frame(module);
  }
  bool alive = IsWindow(window) != FALSE;
  if (alive) RestoreTruth(window);
  int frames = alive ? RenderUntilFlips(module, 5, kRecoveryFrames) : -1;
  bool attached = alive && SendMessageA(window, WM_D3D_IS_READY, 0, 0) == 1;
  Result(scenario, "sent-from-host-thread",
         alive && frames > 0 && attached && CurrentDisplayMode() == mode,
         "%d messages sent (%ld dialog boxes opened and closed): window %s, context %s, "
         "rendering %s",
         sent, DialogsClosed(), alive ? "alive" : "gone", attached ? "attached" : "not attached",
         frames > 0 ? "resumed" : "did not resume");

  // Posted from another process while the host renders.
  if (!alive) {
    Result(scenario, "posted-from-other-process", false, "window gone before the run");
  } else {
    char arguments[64];
    std::snprintf(arguments, sizeof(arguments), "post %d %lu %ld", g_options.messages,
                  g_options.seed + 1, static_cast<long>(knownPointer));
    HANDLE intruder = StartIntruder(arguments);
    DWORD exitCode = 1;
    bool ran = intruder != nullptr && RenderWhileRunning(module, intruder, 240000, &exitCode);
    Pump();
    alive = IsWindow(window) != FALSE;
    if (alive) RestoreTruth(window);
    frames = alive ? RenderUntilFlips(module, 5, kRecoveryFrames) : -1;
    attached = alive && SendMessageA(window, WM_D3D_IS_READY, 0, 0) == 1;
    Result(scenario, "posted-from-other-process",
           ran && exitCode == 0 && alive && frames > 0 && attached && CurrentDisplayMode() == mode,
           "%d messages posted (intruder %s, exit %lu): window %s, context %s, rendering %s", 
           g_options.messages, ran ? "ran" : "failed", exitCode, alive ? "alive" : "gone",
           attached ? "attached" : "not attached", frames > 0 ? "resumed" : "did not resume");
  }
  StopCloser(closer);
  Quit(module);
  ResultDesktopBack(scenario, desktop);
  return 0;
}
