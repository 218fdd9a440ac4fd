// Throughput and start-up of the plug-in against the reference, both linked
// into this program (the plug-in as its static library zarn_core, the
// reference as zarn_reference_core) and driven through their module
// records on this one thread, as the player drives them.
//
//   zarn_bench_frames --blocks plugin|control --mode WxHxB [--pairs K]
//       [--frames N] [--plant slow-frame|slow-start|alloc-frame]
//   zarn_bench_frames --startup plugin|reference [--plant slow-start]
//
// Blocks: the two subjects of the comparison (plugin: the plug-in and the
// reference; control: the reference and the reference again, under the
// name "control") take turns in short blocks, K pairs of them, in this one
// process; the order within a pair alternates (AB, BA, AB, ...), so that
// a slow drift of the process or the machine falls on both alike. Before
// the pairs each subject makes one start that is not measured (its first
// in the process, with the driver walk). A block is a later start (split
// into phases, see below), the mode taken the way the plug-in's menu does
// it (the plug-in through its context's ChangeMode, the reference through
// its benchmark-only ChangeMode, which makes the same calls), then for each
// module 10 warm-up frames and N measured frames back to back, then quit.
// Under Wine the render call returns before its frame is rasterised, so
// every measured series ends with the same closing sync, a Lock and Unlock
// of the front surface, which waits until every queued frame has landed;
// ms per frame is the wall time of the series, sync included, over N. Each
// series also counts the heap allocations this program's own code makes in
// it (alloc_count.h): for the plug-in that is everything its render call
// does as the player makes it, down to the DirectX calls (Wine's DLLs
// allocate on their own, uncounted).
//
// Start-up: a first start in this (fresh) process and a later start, each
// split into version probe, window, catalogue, context build, first frame
// (the wait until the subject draws, render and closing sync), and quit.
// The plug-in's phase boundaries come from its platform seam (the version
// query, the driver enumeration and the first DirectDrawCreate after it);
// the reference marks the same points. Both wait for drawing the same way:
// messages are pumped, then the subject is asked whether it draws.
//
// --plant makes the plug-in worse on purpose, to show that the goal checks
// can fail: slow-frame adds 3 ms of busy work after each of its render
// calls, slow-start 400 ms after its init (large, because the intervals on
// a loaded machine are wide), alloc-frame one heap allocation per render.
//
// Window messages sent during init are timed for both subjects alike
// (hooks on this thread): the phase "paint" is the time spent in WM_PAINT
// inside init, a part of the context build (the plug-in draws its first
// frame there; the reference paints its white background). With
// ZARN_BENCH_TRACE set, a start also lists on stderr every window message
// that took a millisecond or more inside init.
//
// Output: CSV lines on stdout (see scripts/bench and summarize.py).

#include <windows.h>
#include <ddraw.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "alloc_count.h"
#include "host/clock.h"
#include "base/platform.h"
#include "plugin/module_table.h"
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
constexpr Mode kDefaultMode = {640, 480, 16};
constexpr int kWarmUpFrames = 10;

LONGLONG Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// The CPU time of the calling thread in ms (user and kernel), as far as the
// system counts it (Wine counts it in the kernel's clock ticks of 10 ms).
double ThreadCpuMs() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return -1.0;
  auto ms = [](const FILETIME& t) {
    return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) |
                               t.dwLowDateTime) / 1e4;
  };
  return ms(kernel) + ms(user);
}

// ---- The plug-in's phase marks, through its platform seam ---------------

struct PluginMarks {
  LONGLONG probeDone, catalogueStart, contextStart;
  bool enumerating;
};
PluginMarks g_marks = {};
decltype(PlatformApi::DirectDrawEnumerateExA) g_realEnumerateEx = nullptr;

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

// Where ddraw.dll has it, the catalogue enumerates with this one instead.
HRESULT WINAPI MarkedEnumerateEx(LPDDENUMCALLBACKEXA callback, void* context, DWORD flags) {
  if (g_marks.catalogueStart == 0) g_marks.catalogueStart = Ticks();
  g_marks.enumerating = true;
  HRESULT hr = g_realEnumerateEx(callback, context, flags);
  g_marks.enumerating = false;
  return hr;
}

HRESULT WINAPI MarkedCreate(GUID* guid, IDirectDraw** out, IUnknown* outer) {
  if (!g_marks.enumerating && g_marks.contextStart == 0) g_marks.contextStart = Ticks();
  return DirectDrawCreate(guid, out, outer);
}

// ---- The two subjects ---------------------------------------------------

enum class Plant { kNone, kSlowFrame, kSlowStart, kAllocatingFrame };
Plant g_plant = Plant::kNone;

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

void BusyWaitMs(double ms) {
  const LONGLONG start = Ticks();
  while (CounterMs(start, Ticks()) < ms) {
  }
}

int Init(const Subject& subject) {
  int result = subject.modules[0]->onInit(subject.modules[0]);
  if (subject.plugin && g_plant == Plant::kSlowStart) BusyWaitMs(400.0);
  return result;
}

void Render(const Subject& subject, VisModule* module) {
  module->onRender(module);
  if (subject.plugin && g_plant == Plant::kSlowFrame) BusyWaitMs(3.0);
  if (subject.plugin && g_plant == Plant::kAllocatingFrame) {
    char* volatile block = new (std::nothrow) char[64];
    delete[] block;
  }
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

// The plug-in draws once its context is ready and its window active (the
// activation arrives through messages); the reference once it has its
// front surface.
bool IsDrawing(const Subject& subject) {
  if (!subject.plugin) return reference::Primary() != nullptr;
  return g_context != nullptr && g_context->IsReady() && (g_context->runFlags & RUN_ACTIVE);
}

// The same for both: pump the messages, ask, else wait for a message or
// 10 ms. Bounded by two seconds.
bool WaitUntilDrawing(const Subject& subject) {
  for (int i = 0; i < 200; ++i) {
    PumpMessages();
    if (IsDrawing(subject)) return true;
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

bool SameMode(const Mode& a, const Mode& b) {
  return a.width == b.width && a.height == b.height && a.bits == b.bits;
}

// One series: each frame handles one queued message if there is one (as
// the player's loop does), then fills the waveform and renders; the last
// frame ends with the closing sync. Returns ms per frame.
struct SeriesTimes {
  double msPerFrame;      // the whole series, closing sync included, over N
  double medianInterval;  // the median time from one frame's start to the next
  double cpuMsPerFrame;   // the drawing thread's CPU time over N
  double allocations;     // heap allocations of this program's code per frame
};

SeriesTimes Series(const Subject& subject, VisModule* module, int frames, int* frameCounter) {
  std::vector<double> intervals;
  intervals.reserve(frames);
  const double cpuStart = ThreadCpuMs();
  const long allocationsBefore = AllocationCount();
  const LONGLONG start = Ticks();
  LONGLONG frameStart = start;
  for (int i = 0; i < frames; ++i) {
    MSG message;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    FillWaveform(module, ++*frameCounter * 0.013);
    Render(subject, module);
    if (i + 1 == frames) ClosingSync(subject);
    const LONGLONG frameEnd = Ticks();
    intervals.push_back(CounterMs(frameStart, frameEnd));
    frameStart = frameEnd;
  }
  const double cpuEnd = ThreadCpuMs();
  const long allocations = AllocationCount() - allocationsBefore;
  std::sort(intervals.begin(), intervals.end());
  return {CounterMs(start, frameStart) / frames, intervals[intervals.size() / 2],
          cpuStart >= 0 && cpuEnd >= 0 ? (cpuEnd - cpuStart) / frames : -1.0,
          static_cast<double>(allocations) / frames};
}

// The window messages sent during init: WM_PAINT's time is summed, and with
// ZARN_BENCH_TRACE every message that takes a millisecond or more goes to
// stderr.
LONGLONG g_traceStart = 0;
LONGLONG g_traceEnter[64];
int g_traceDepth = 0;
bool g_traceAll = false;
double g_paintMs = 0.0;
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
    if (info->message == WM_PAINT && g_traceDepth == 0) g_paintMs += ms;
    if (g_traceAll && ms >= 1.0) {
      std::fprintf(stderr, "  msg 0x%04x at %.1f took %.1f ms (depth %d)\n", info->message,
                   CounterMs(g_traceStart, g_traceEnter[g_traceDepth]), ms, g_traceDepth);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

enum Phase { kProbe, kWindow, kCatalogue, kContext, kFirstFrame, kQuit, kPaint, kPhases };
const char* const kPhaseNames[kPhases] = {"probe",       "window", "catalogue", "context",
                                          "first_frame", "quit",   "paint"};

// A start: init (split into phases), the wait until the subject draws and
// the first frame. False when init failed or nothing was drawn.
bool Begin(const Subject& subject, double* phases) {
  VisModule* module = subject.modules[0];
  g_marks = {};
  LONGLONG start = Ticks();
  g_traceStart = start;
  g_traceAll = getenv("ZARN_BENCH_TRACE") != nullptr;
  g_traceDepth = 0;
  g_paintMs = 0.0;
  HHOOK enter = SetWindowsHookExA(WH_CALLWNDPROC, TraceEnter, nullptr, GetCurrentThreadId());
  HHOOK leave = SetWindowsHookExA(WH_CALLWNDPROCRET, TraceLeave, nullptr, GetCurrentThreadId());
  int initResult = Init(subject);
  LONGLONG initDone = Ticks();
  if (enter != nullptr) UnhookWindowsHookEx(enter);
  if (leave != nullptr) UnhookWindowsHookEx(leave);
  if (initResult != 0) {
    std::fprintf(stderr, "%s: init failed\n", subject.name);
    return false;
  }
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

  LONGLONG frameStart = Ticks();
  bool drawing = WaitUntilDrawing(subject);
  Render(subject, module);
  ClosingSync(subject);
  LONGLONG frameDone = Ticks();
  if (!drawing) std::fprintf(stderr, "%s: first frame not drawn\n", subject.name);

  phases[kProbe] = CounterMs(start, probeDone);
  phases[kWindow] = CounterMs(probeDone, windowDone);
  phases[kCatalogue] = catalogueStart != 0 ? CounterMs(catalogueStart, contextStart) : 0.0;
  phases[kContext] = CounterMs(contextStart, initDone);
  phases[kFirstFrame] = CounterMs(frameStart, frameDone);
  phases[kPaint] = g_paintMs;
  return drawing;
}

// Quit and the messages it leaves behind, the same for both.
void End(const Subject& subject, double* phases) {
  LONGLONG quitStart = Ticks();
  subject.modules[0]->onQuit(subject.modules[0]);
  phases[kQuit] = CounterMs(quitStart, Ticks());
  PumpMessages();
}

void PrintStart(const char* prefix, const Subject& subject, const double* phases) {
  for (int phase = 0; phase < kPhases; ++phase) {
    std::printf("%s,%s,%s,%.3f\n", prefix, subject.name, kPhaseNames[phase], phases[phase]);
  }
  std::fflush(stdout);
}

// A first and a later start in this process (scripts/bench starts a fresh
// process for each pair of them).
int Startup(const Subject& subject) {
  for (const char* which : {"first", "later"}) {
    double phases[kPhases] = {};
    bool drawn = Begin(subject, phases);
    End(subject, phases);
    if (!drawn) return 1;
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "startup,0,%s", which);
    // "startup,<pair>,<which>,<subject>,<phase>,<ms>"
    PrintStart(prefix, subject, phases);
  }
  return 0;
}

// One block: a later start, the mode, each module's series, quit.
bool Block(const Subject& subject, int pair, const Mode& mode, int frames, int* frameCounter) {
  char modeName[32];
  std::snprintf(modeName, sizeof(modeName), "%lux%lux%lu", mode.width, mode.height, mode.bits);
  double phases[kPhases] = {};
  bool ok = Begin(subject, phases);
  Mode now = {};
  if (ok && CurrentMode(subject, &now) && !SameMode(now, mode)) {
    if (subject.plugin) {
      HRESULT hr = g_context->ChangeMode(mode.width, mode.height, mode.bits);
      if (FAILED(hr)) std::fprintf(stderr, "ChangeMode %s: 0x%08lx\n", modeName, hr);
    } else if (!reference::ChangeMode(mode.width, mode.height, mode.bits)) {
      std::fprintf(stderr, "reference ChangeMode %s failed\n", modeName);
    }
    ok = WaitUntilDrawing(subject);
  }
  ok = ok && CurrentMode(subject, &now) && SameMode(now, mode);
  if (!ok) {
    std::fprintf(stderr, "%s: not drawing in %s\n", subject.name, modeName);
  } else {
    for (int index = 0; index < 4; ++index) {
      VisModule* module = subject.modules[index];
      Series(subject, module, kWarmUpFrames, frameCounter);
      SeriesTimes times = Series(subject, module, frames, frameCounter);
      // "block,<pair>,<subject>,<mode>,<module>,<ms per frame>,<median
      // interval>,<CPU ms per frame>,<allocations per frame>"
      std::printf("block,%d,%s,%s,%d,%.4f,%.4f,%.4f,%.4f\n", pair, subject.name, modeName, index,
                  times.msPerFrame, times.medianInterval, times.cpuMsPerFrame,
                  times.allocations);
    }
  }
  End(subject, phases);
  if (ok) {
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "startup,%d,later", pair);
    PrintStart(prefix, subject, phases);
  }
  return ok;
}

int Blocks(const Subject& a, const Subject& b, const Mode& mode, int pairs, int frames) {
  int frameCounter = 0;
  // Each subject's first start in the process walks the drivers: out of
  // the way before the measured blocks.
  for (const Subject* subject : {&a, &b}) {
    double phases[kPhases] = {};
    bool drawn = Begin(*subject, phases);
    End(*subject, phases);
    if (!drawn) return 1;
  }
  int failures = 0;
  for (int pair = 0; pair < pairs; ++pair) {
    const Subject& first = pair % 2 == 0 ? a : b;
    const Subject& second = pair % 2 == 0 ? b : a;
    failures += Block(first, pair, mode, frames, &frameCounter) ? 0 : 1;
    failures += Block(second, pair, mode, frames, &frameCounter) ? 0 : 1;
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* task = nullptr;
  const char* who = nullptr;
  int frames = 60;
  int pairs = 16;
  Mode mode = kDefaultMode;
  for (int i = 1; i < argc; ++i) {
    bool hasValue = i + 1 < argc;
    if ((std::strcmp(argv[i], "--blocks") == 0 || std::strcmp(argv[i], "--startup") == 0) &&
        hasValue) {
      task = argv[i] + 2;
      who = argv[++i];
    } else if (std::strcmp(argv[i], "--mode") == 0 && hasValue) {
      unsigned long w = 0, h = 0, b = 0;
      std::sscanf(argv[++i], "%lux%lux%lu", &w, &h, &b);
      mode = {w, h, b};
    } else if (std::strcmp(argv[i], "--frames") == 0 && hasValue) {
      frames = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--pairs") == 0 && hasValue) {
      pairs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--plant") == 0 && hasValue) {
      ++i;
      if (std::strcmp(argv[i], "slow-frame") == 0) g_plant = Plant::kSlowFrame;
      if (std::strcmp(argv[i], "slow-start") == 0) g_plant = Plant::kSlowStart;
      if (std::strcmp(argv[i], "alloc-frame") == 0) g_plant = Plant::kAllocatingFrame;
    } else {
      task = nullptr;
      break;
    }
  }
  bool blocks = task != nullptr && std::strcmp(task, "blocks") == 0;
  bool validWho = who != nullptr && (blocks ? std::strcmp(who, "plugin") == 0 ||
                                                  std::strcmp(who, "control") == 0
                                            : std::strcmp(who, "plugin") == 0 ||
                                                  std::strcmp(who, "reference") == 0);
  if (task == nullptr || !validWho || frames <= 0 || pairs <= 0 || mode.width == 0) {
    std::fprintf(stderr,
                 "usage: zarn_bench_frames --blocks plugin|control --mode WxHxB [--pairs K] "
                 "[--frames N] [--plant slow-frame|slow-start|alloc-frame]\n"
                 "       zarn_bench_frames --startup plugin|reference [--plant slow-start]\n");
    return 2;
  }

  if (!AllocationHookWorks()) {
    std::fprintf(stderr, "the allocation hook does not see both new and malloc\n");
    return 1;
  }
  g_platform.GetVersionExA = MarkedGetVersionExA;
  g_platform.DirectDrawEnumerateA = MarkedEnumerate;
  g_realEnumerateEx = g_platform.DirectDrawEnumerateExA;
  if (g_realEnumerateEx != nullptr) g_platform.DirectDrawEnumerateExA = MarkedEnumerateEx;
  g_platform.DirectDrawCreate = MarkedCreate;

  HWND host = CreateHostWindow(GetModuleHandleA(nullptr));
  int result = 0;
  if (blocks) {
    // plugin: the plug-in against the reference; control: the reference
    // against itself, which shows how far two equal subjects differ on
    // this machine at this time.
    const bool control = std::strcmp(who, "control") == 0;
    Subject a = MakeSubject(!control, host);
    Subject b = MakeSubject(false, host);
    if (control) a.name = "control";
    result = Blocks(a, b, mode, pairs, frames);
  } else {
    result = Startup(MakeSubject(std::strcmp(who, "plugin") == 0, host));
  }
  DestroyWindow(host);
  return result;
}
