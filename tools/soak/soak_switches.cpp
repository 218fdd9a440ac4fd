// Switches between full screen and a window, made as the menu command
// (Alt+Enter) makes them on the window's own thread, while a second thread
// calls render back to back as a host's decoder thread does. Every switch
// must land in its kind, both kinds must draw the thread's frames, every
// render call must come back, the private bytes must stay flat, and quit
// must leave the desktop as it was.

#include <cstdio>
#include <vector>

#include "base/plugin_messages.h"
#include "soak/soak_host.h"
#include "ui/resource.h"

namespace {

// How long one switch may take to land, on a loaded machine.
constexpr double kSwitchBoundMs = 5000.0;
// How long the render thread draws in each kind before it is looked at.
constexpr double kDrawSpanMs = 150.0;
// A switch keeps its DirectDraw object, so the private bytes stay flat
// after the first switches: the highest reading from switch 3 on is held
// against the one after switch 2. A new DirectDraw object per switch grew
// by 3-7 MB a switch under Wine (Wine keeps the memory of every one
// released), and one surface of the window's size left behind per switch
// would add 1.2 MB a switch, over 100 MB in 100 switches. A switch that
// keeps the object rose by 4.8 MB at most over 100 switches here, the
// heap's steps with the render thread running (2027-01-04).
constexpr double kGrowthBoundMb = 10.0;
constexpr int kLeastSwitches = 20;

struct Renderer {
  VisModule* module;
  volatile LONG stop;
  volatile LONG calls;
  double slowestMs;  // written by the thread only, read after it ended
};

DWORD WINAPI RenderUntilStopped(void* parameter) {
  auto* run = static_cast<Renderer*>(parameter);
  while (InterlockedCompareExchange(&run->stop, 0, 0) == 0) {
    const double start = NowMs();
    run->module->onRender(run->module);
    const double took = NowMs() - start;
    if (took > run->slowestMs) run->slowestMs = took;
    InterlockedIncrement(&run->calls);
    Beat("render from the decoder thread");
    Sleep(static_cast<DWORD>(run->module->renderDelay));
  }
  return 0;
}

// Under Wine the window of an exclusive mode loses its caption and sizing
// frame; a window the user can move and resize has both.
bool Framed(HWND window) {
  const LONG style = GetWindowLongA(window, GWL_STYLE);
  return (style & WS_CAPTION) == WS_CAPTION && (style & WS_THICKFRAME) != 0;
}

bool Ready(HWND window) { return SendMessageA(window, WM_D3D_IS_READY, 0, 0) == 1; }

// Pumps this thread's messages (the render thread's hand-offs among them)
// for 'ms', or until 'done' answers true; the answer of 'done' at the end.
template <class Done>
bool PumpFor(double ms, Done done) {
  const double end = NowMs() + ms;
  for (;;) {
    Pump();
    Beat("switches: pump");
    if (done()) return true;
    if (NowMs() >= end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

}  // namespace

int Switches() {
  const char* scenario = "switches";
  VisModule* module = Module(0);
  const DisplayMode desktop = CurrentDisplayMode();
  if (!StartDrawing(scenario, module)) return 1;
  HWND window = PluginWindow();
  Renderer renderer = {module, 0, 0, 0.0};
  HANDLE thread = CreateThread(nullptr, 0, RenderUntilStopped, &renderer, 0, nullptr);
  if (window == nullptr || thread == nullptr) {
    Result(scenario, "setup", false, "no plug-in window or no render thread");
    if (thread != nullptr) {
      InterlockedExchange(&renderer.stop, 1);
      WaitForSingleObject(thread, 10000);
      CloseHandle(thread);
    }
    Quit(module);
    return 1;
  }
  const int switches = 2 * g_options.rounds;
  int missed = 0, dark[2] = {0, 0}, drawnIn[2] = {0, 0};
  double slowestSwitch = 0.0;
  std::vector<double> megabytes;
  for (int i = 0; i < switches; ++i) {
    const bool toWindow = i % 2 == 0;
    const double start = NowMs();
    PostMessageA(window, WM_COMMAND, IDM_WINDOWED, 0);
    const bool landed = PumpFor(kSwitchBoundMs, [&] {
      return IsWindow(window) && Framed(window) == toWindow && Ready(window);
    });
    if (!landed) {
      ++missed;
      continue;
    }
    if (NowMs() - start > slowestSwitch) slowestSwitch = NowMs() - start;
    // The thread's frames in this kind: the surface the window hands out
    // is new after every switch, so light on it is theirs.
    const LONG callsBefore = InterlockedCompareExchange(&renderer.calls, 0, 0);
    PumpFor(kDrawSpanMs, [] { return false; });
    if (InterlockedCompareExchange(&renderer.calls, 0, 0) > callsBefore) ++drawnIn[toWindow];
    if (LitPixels() <= 0) ++dark[toWindow];
    megabytes.push_back(static_cast<double>(MemoryNow().privateBytes) / 1048576.0);
  }
  InterlockedExchange(&renderer.stop, 1);
  const bool ended = PumpFor(10000.0, [&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; });
  CloseHandle(thread);
  const double settled = megabytes.size() >= 2 ? megabytes[1] : 0.0;
  double highest = 0.0;
  for (size_t k = 2; k < megabytes.size(); ++k) {
    if (megabytes[k] > highest) highest = megabytes[k];
  }
  Result(scenario, "switch-under-render", missed == 0 && dark[0] == 0 && dark[1] == 0 && ended,
         "%d switches while a second thread rendered (%ld calls, slowest %.0f ms, %s): not landed "
         "within %.0f ms %d, slowest %.0f ms; dark after a switch to full screen %d, to a window "
         "%d; rounds the thread rendered through: full screen %d, window %d",
         switches, static_cast<long>(renderer.calls), renderer.slowestMs,
         ended ? "ended" : "did not end", kSwitchBoundMs, missed, slowestSwitch, dark[0], dark[1],
         drawnIn[0], drawnIn[1]);
  Result(scenario, "memory-flat",
         switches >= kLeastSwitches && settled > 0.0 && highest - settled < kGrowthBoundMb,
         "private bytes after switch 2 %.1f MB, after %d %.1f MB; highest from switch 3 on "
         "%.1f MB (bound +%.0f MB; at least %d switches)",
         settled, switches, megabytes.empty() ? 0.0 : megabytes.back(), highest, kGrowthBoundMb,
         kLeastSwitches);
  Quit(module);
  ResultDesktopBack(scenario, desktop);
  return 0;
}
