// Throughput and start-up of the plug-in against the reference, both linked
// into this program (the plug-in as its static library zarn_core, the
// reference as zarn_reference_core) and driven through their module
// records on this one thread, as the player drives them.
//
//   zarn_bench_frames --throughput plugin|reference [--frames N] [--mode WxHxB]
//       (both are measured, taking turns; the one named goes first; with
//       --control the reference takes turns with itself, the second time
//       under the name "control", which shows the machine's noise)
//   zarn_bench_frames --startup plugin|reference
//
// Throughput: for each mode and module, frames back to back with no sleep.
// Under Wine the render call returns before its frame is rasterised, so
// every series of N frames ends with the same closing sync, a Lock and
// Unlock of the front surface, which waits until every queued frame has
// landed; ms per frame is the wall time of the series, sync included, over
// N. Each subject is started anew for each mode (in its default mode,
// 640x480x16) and then takes the mode the way the plug-in's menu does it:
// the plug-in through its context's own ChangeMode, the reference through
// its benchmark-only ChangeMode, which makes the same calls.
//
// Start-up: a first start in this (fresh) process and a later start, each
// split into version probe, window, catalogue, context build, first frame
// (render and closing sync), and quit. The plug-in's phase boundaries come
// from its platform seam (the version query, the driver enumeration and the
// first DirectDrawCreate after it); the reference marks the same points.
//
// With ZARN_BENCH_TRACE set, a start also lists on stderr every window
// message that took a millisecond or more inside init.
//
// Output: CSV lines on stdout (see scripts/bench).

#include <windows.h>
#include <ddraw.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/clock.h"
#include "base/platform.h"
#include "base/vis_module.h"
#include "catalogue/catalogue.h"
#include "d3dcontext/context.h"
#include "host/player_host.h"
#include "host/waveform.h"
#include "plugin/startup.h"
#include "reference/reference.h"

namespace {

struct Mode {
  DWORD width, height, bits;
};
constexpr Mode kModes[] = {{640, 480, 16}, {800, 600, 16}, {1024, 768, 32}};
constexpr int kWarmUpFrames = 30;
Mode g_onlyMode = {};  // --mode: throughput in this mode alone

LONGLONG Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// ---- The plug-in's phase marks, through its platform seam ---------------

struct PluginMarks {
  LONGLONG probeDone, catalogueStart, contextStart;
  bool enumerating;
};
PluginMarks g_marks = {};

BOOL WINAPI MarkedGetVersionExA(OSVERSIONINFOA* info) {
  BOOL result = GetVersionExA(info);
  if (g_marks.probeDone == 0) g_marks.probeDone = Ticks();
  return result;
}

HRESULT WINAPI MarkedEnumerate(LPDDENUMCALLBACKA callback, void* context) {
  if (g_marks.catalogueStart == 0) g_marks.catalogueStart = Ticks();
  g_marks.enumerating = true;
  HRESULT hr = DirectDrawEnumerateA(callback, context);
  g_marks.enumerating = false;
  return hr;
}

HRESULT WINAPI MarkedCreate(GUID* guid, IDirectDraw** out, IUnknown* outer) {
  if (!g_marks.enumerating && g_marks.contextStart == 0) g_marks.contextStart = Ticks();
  return DirectDrawCreate(guid, out, outer);
}

// ---- The two subjects ---------------------------------------------------

struct Subject {
  const char* name;
  bool plugin;
  VisModule* modules[4];
};

Subject MakeSubject(bool plugin, HWND host) {
  Subject subject = {plugin ? "plugin" : "reference", plugin, {}};
  VisHeader* header = plugin ? winampVisGetHeader() : reference::Header();
  for (int i = 0; i < 4; ++i) {
    subject.modules[i] = header->moduleAt(i);
    subject.modules[i]->hostWindow = host;
    subject.modules[i]->libraryInstance = GetModuleHandleA(nullptr);
    FillWaveform(subject.modules[i], 0.0);
  }
  return subject;
}

IDirectDrawSurface* FrontSurface(const Subject& subject) {
  if (!subject.plugin) return reference::Primary();
  return g_context != nullptr ? g_context->primary : nullptr;
}

// Waits until the queued frames have landed on the front surface.
void ClosingSync(const Subject& subject) {
  IDirectDrawSurface* front = FrontSurface(subject);
  if (front == nullptr) return;
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  if (SUCCEEDED(front->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) {
    front->Unlock(nullptr);
  }
}

void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// The plug-in draws only while its window is active; its activation
// arrives through messages. Bounded by two seconds.
bool WaitUntilDrawing(const Subject& subject) {
  if (!subject.plugin) return reference::Primary() != nullptr;
  for (int i = 0; i < 200; ++i) {
    PumpMessages();
    if (g_context != nullptr && g_context->IsReady() && (g_context->runFlags & RUN_ACTIVE)) {
      return true;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return false;
}

bool CurrentMode(const Subject& subject, Mode* mode) {
  IDirectDrawSurface* front = FrontSurface(subject);
  if (front == nullptr) return false;
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  if (FAILED(front->GetSurfaceDesc(&desc))) return false;
  *mode = {desc.dwWidth, desc.dwHeight, desc.ddpfPixelFormat.dwRGBBitCount};
  return true;
}

// One series: each frame handles one queued message if there is one (as
// the player's loop does), then fills the waveform and renders. A frame's
// time runs from its start to the next frame's start; the last one's ends
// after the closing sync, so the times add up to the whole series.
double Series(const Subject& subject, VisModule* module, int frames, int* frameCounter,
              std::vector<double>* frameTimes) {
  const LONGLONG start = Ticks();
  LONGLONG frameStart = start;
  for (int i = 0; i < frames; ++i) {
    MSG message;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    FillWaveform(module, ++*frameCounter * 0.013);
    module->onRender(module);
    if (i + 1 == frames) ClosingSync(subject);
    const LONGLONG frameEnd = Ticks();
    if (frameTimes != nullptr) frameTimes->push_back(CounterMs(frameStart, frameEnd));
    frameStart = frameEnd;
  }
  return CounterMs(start, frameStart) / frames;
}

// One subject in one mode: start it, bring it into the mode, a warm-up and
// a measured series for each module, quit.
bool ThroughputInMode(const Subject& subject, const Mode& mode, int frames, int* frameCounter) {
  char modeName[32];
  std::snprintf(modeName, sizeof(modeName), "%lux%lux%lu", mode.width, mode.height, mode.bits);
  if (subject.modules[0]->onInit(subject.modules[0]) != 0) {
    std::fprintf(stderr, "%s: init failed\n", subject.name);
    return false;
  }
  Mode now = {};
  if (WaitUntilDrawing(subject) && CurrentMode(subject, &now) &&
      (now.width != mode.width || now.height != mode.height || now.bits != mode.bits)) {
    if (subject.plugin) {
      HRESULT hr = g_context->ChangeMode(mode.width, mode.height, mode.bits);
      if (FAILED(hr)) std::fprintf(stderr, "ChangeMode %s: 0x%08lx\n", modeName, hr);
    } else if (!reference::ChangeMode(mode.width, mode.height, mode.bits)) {
      std::fprintf(stderr, "reference ChangeMode %s failed\n", modeName);
    }
  }
  bool ok = WaitUntilDrawing(subject) && CurrentMode(subject, &now) && now.width == mode.width &&
            now.height == mode.height && now.bits == mode.bits;
  if (!ok) {
    std::fprintf(stderr, "%s: not drawing in %s\n", subject.name, modeName);
  } else {
    for (int index = 0; index < 4; ++index) {
      VisModule* module = subject.modules[index];
      Series(subject, module, kWarmUpFrames, frameCounter, nullptr);
      std::vector<double> frameTimes;
      double msPerFrame = Series(subject, module, frames, frameCounter, &frameTimes);
      std::printf("throughput,%s,%s,%d,%.4f\n", subject.name, modeName, index, msPerFrame);
      for (double ms : frameTimes) {
        std::printf("frame,%s,%s,%d,%.4f\n", subject.name, modeName, index, ms);
      }
      std::fflush(stdout);
    }
  }
  subject.modules[0]->onQuit(subject.modules[0]);
  PumpMessages();
  return ok;
}

// Plug-in and reference take turns in each mode, first, second, second,
// first (the first being the one given for the first mode, the other for
// the next, and so on): each start and quit in one process leaves Wine a
// little slower, and this order lets that drift fall on both alike.
int Throughput(const Subject& first, const Subject& second, int frames) {
  int frameCounter = 0;
  int failures = 0;
  bool swap = false;
  for (const Mode& mode : kModes) {
    if (g_onlyMode.width != 0 && (mode.width != g_onlyMode.width ||
                                  mode.height != g_onlyMode.height || mode.bits != g_onlyMode.bits)) {
      continue;
    }
    const Subject& a = swap ? second : first;
    const Subject& b = swap ? first : second;
    for (const Subject* subject : {&a, &b, &b, &a}) {
      failures += ThroughputInMode(*subject, mode, frames, &frameCounter) ? 0 : 1;
    }
    swap = !swap;
  }
  return failures == 0 ? 0 : 1;
}

// ZARN_BENCH_TRACE: every window message that takes a millisecond or more
// during a start, to stderr.
LONGLONG g_traceStart = 0;
LONGLONG g_traceEnter[64];
int g_traceDepth = 0;
LRESULT CALLBACK TraceEnter(int code, WPARAM wParam, LPARAM lParam) {
  if (g_traceDepth < 64) g_traceEnter[g_traceDepth] = Ticks();
  ++g_traceDepth;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
LRESULT CALLBACK TraceLeave(int code, WPARAM wParam, LPARAM lParam) {
  --g_traceDepth;
  auto* info = reinterpret_cast<CWPRETSTRUCT*>(lParam);
  if (g_traceDepth >= 0 && g_traceDepth < 64) {
    double ms = CounterMs(g_traceEnter[g_traceDepth], Ticks());
    if (ms >= 1.0) {
      std::fprintf(stderr, "  msg 0x%04x at %.1f took %.1f ms (depth %d)\n", info->message,
                   CounterMs(g_traceStart, g_traceEnter[g_traceDepth]), ms, g_traceDepth);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// One start: init (split into phases), the first frame, quit.
bool Start(const Subject& subject, const char* which) {
  VisModule* module = subject.modules[0];
  g_marks = {};
  LONGLONG start = Ticks();
  g_traceStart = start;
  HHOOK enter = nullptr, leave = nullptr;
  if (getenv("ZARN_BENCH_TRACE") != nullptr) {
    enter = SetWindowsHookExA(WH_CALLWNDPROC, TraceEnter, nullptr, GetCurrentThreadId());
    leave = SetWindowsHookExA(WH_CALLWNDPROCRET, TraceLeave, nullptr, GetCurrentThreadId());
  }
  if (module->onInit(module) != 0) {
    std::fprintf(stderr, "%s: init failed\n", subject.name);
    return false;
  }
  LONGLONG initDone = Ticks();
  if (enter != nullptr) UnhookWindowsHookEx(enter);
  if (leave != nullptr) UnhookWindowsHookEx(leave);
  LONGLONG probeDone, catalogueStart, contextStart;
  if (subject.plugin) {
    probeDone = g_marks.probeDone;
    catalogueStart = g_marks.catalogueStart;
    contextStart = g_marks.contextStart;
  } else {
    probeDone = reference::g_phases.probeDone;
    catalogueStart = reference::g_phases.catalogueStart;
    contextStart = reference::g_phases.contextStart;
  }
  const LONGLONG windowDone = catalogueStart != 0 ? catalogueStart : contextStart;

  // The first frame: the plug-in draws once its window is active.
  LONGLONG frameStart = Ticks();
  bool drawing = WaitUntilDrawing(subject);
  module->onRender(module);
  ClosingSync(subject);
  LONGLONG frameDone = Ticks();
  if (!drawing) std::fprintf(stderr, "%s: first frame not drawn\n", subject.name);

  LONGLONG quitStart = Ticks();
  module->onQuit(module);
  LONGLONG quitDone = Ticks();
  PumpMessages();

  const struct {
    const char* phase;
    double ms;
  } phases[] = {
      {"probe", CounterMs(start, probeDone)},
      {"window", CounterMs(probeDone, windowDone)},
      {"catalogue", catalogueStart != 0 ? CounterMs(catalogueStart, contextStart) : 0.0},
      {"context", CounterMs(contextStart, initDone)},
      {"first_frame", CounterMs(frameStart, frameDone)},
      {"quit", CounterMs(quitStart, quitDone)},
  };
  for (const auto& entry : phases) {
    std::printf("startup,%s,%s,%s,%.3f\n", subject.name, which, entry.phase, entry.ms);
  }
  std::fflush(stdout);
  return drawing;
}

}  // namespace

int main(int argc, char** argv) {
  const char* task = nullptr;
  const char* who = nullptr;
  int frames = 300;
  bool control = false;
  for (int i = 1; i < argc; ++i) {
    bool hasValue = i + 1 < argc;
    if ((std::strcmp(argv[i], "--throughput") == 0 || std::strcmp(argv[i], "--startup") == 0) &&
        hasValue) {
      task = argv[i] + 2;
      who = argv[++i];
    } else if (std::strcmp(argv[i], "--mode") == 0 && hasValue) {
      unsigned long w = 0, h = 0, b = 0;
      std::sscanf(argv[++i], "%lux%lux%lu", &w, &h, &b);
      g_onlyMode = {w, h, b};
    } else if (std::strcmp(argv[i], "--control") == 0) {
      control = true;
    } else if (std::strcmp(argv[i], "--frames") == 0 && hasValue) {
      frames = std::atoi(argv[++i]);
    } else {
      task = nullptr;
      break;
    }
  }
  if (task == nullptr || (std::strcmp(who, "plugin") != 0 && std::strcmp(who, "reference") != 0) ||
      frames <= 0) {
    std::fprintf(stderr,
                 "usage: zarn_bench_frames --throughput|--startup plugin|reference [--frames N] "
                 "[--mode WxHxB] [--control]\n");
    return 2;
  }

  g_platform.GetVersionExA = MarkedGetVersionExA;
  g_platform.DirectDrawEnumerateA = MarkedEnumerate;
  g_platform.DirectDrawCreate = MarkedCreate;

  HWND host = CreateHostWindow(GetModuleHandleA(nullptr));
  const bool pluginFirst = std::strcmp(who, "plugin") == 0;
  Subject subject = MakeSubject(pluginFirst, host);
  int result = 0;
  if (std::strcmp(task, "throughput") == 0) {
    Subject other = MakeSubject(!pluginFirst, host);
    if (control) {
      // The reference against itself: how far two equal subjects differ
      // on this machine at this time.
      subject = MakeSubject(false, host);
      other = subject;
      other.name = "control";
    }
    result = Throughput(subject, other, frames);
  } else {
    result = Start(subject, "first") && Start(subject, "later") ? 0 : 1;
  }
  DestroyWindow(host);
  return result;
}
