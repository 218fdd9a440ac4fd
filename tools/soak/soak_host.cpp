// Drives the built plug-in DLL the way a player does, for a long time and
// under the things a real system does to it. One scenario per run, so that
// a crash or hang ends only that scenario; scripts/soak runs them all and
// builds its table from the "SOAK ..." lines.
//
//   zarn_soak longrun  [--frames N] [--delay MS]
//   zarn_soak away     [--rounds N] [--minimize N]
//   zarn_soak hostile  [--messages N] [--seed N]
//   zarn_soak misuse
//   zarn_soak cycles   [--cycles N] [--dll PATH] [--name NAME]
//
// The DLL is build/vis_zarn.dll unless --dll names another one with the
// same export (the benchmark's reference library, for the cycles).

#include <windows.h>
#include <ddraw.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/vis_module.h"
#include "d3dcontext/context.h"
#include "host/waveform.h"
#include "soak/soak_support.h"

namespace {

constexpr char kPluginClass[] = "ZarnWinampPlugin";
constexpr char kPluginTitle[] = "Zarn Plug-in";
constexpr UINT kIsReady = 2024;
constexpr UINT kGetContext = 2025;
constexpr UINT kGetSurface = 2026;

// A frame time above this counts as a stall.
constexpr double kFrameBoundMs = 1000.0;
// Frames a recovery may take before it counts as failed.
constexpr int kRecoveryFrames = 300;

struct Options {
  const char* scenario = "";
  int frames = 20000;
  int delay = 0;
  int rounds = 10;
  int minimize = 50;
  int messages = 10000;
  int cycles = 100;
  unsigned long seed = 20240611;
  char dll[MAX_PATH] = "";
  const char* name = "zarn";
};

Options g_options;
HMODULE g_library = nullptr;
VisHeader* g_header = nullptr;
HWND g_hostWindow = nullptr;
int g_quitMessages = 0;
int g_nonzeroRenders = 0;
double g_signalTime = 0.0;

// ---------------------------------------------------------------- the host

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_KEYUP) return 0;
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateHost(const char* title) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = HostProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    windowClass.lpszClassName = "ZarnSoakHost";
    RegisterClassA(&windowClass);
    registered = true;
  }
  return CreateWindowExA(0, "ZarnSoakHost", title, WS_OVERLAPPEDWINDOW, 700, 500, 300, 200,
                         nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

bool LoadPlugin() {
  g_library = LoadLibraryA(g_options.dll);
  if (g_library == nullptr) return false;
  using GetHeader = VisHeader*(__cdecl*)();
  auto getHeader = reinterpret_cast<GetHeader>(
      reinterpret_cast<void*>(GetProcAddress(g_library, "winampVisGetHeader")));
  g_header = getHeader != nullptr ? getHeader() : nullptr;
  if (g_header == nullptr) {
    FreeLibrary(g_library);
    g_library = nullptr;
    return false;
  }
  return true;
}

void UnloadPlugin() {
  if (g_library != nullptr) FreeLibrary(g_library);
  g_library = nullptr;
  g_header = nullptr;
}

VisModule* Module(int index) {
  return g_header != nullptr ? g_header->moduleAt(index) : nullptr;
}

bool Init(VisModule* module, HWND host) {
  module->hostWindow = host;
  module->libraryInstance = g_library;
  Beat("init");
  return module->onInit(module) == 0;
}

void Quit(VisModule* module) {
  Beat("quit");
  module->onQuit(module);
  Beat("after quit");
}

// Everything queued for this thread, as the player's loop would handle it
// between renders. The plug-in's WM_DESTROY posts a WM_QUIT, which would end
// the player's loop; here it is counted.
void Pump() {
  g_quitMessages += PumpMessages();
}

// One pass of the player: messages, then the waveform and one render call.
// Returns the time the render call took.
double Frame(VisModule* module) {
  Pump();
  FillWaveform(module, g_signalTime);
  g_signalTime += 0.0116;
  double before = NowMs();
  int result = module->onRender(module);
  double took = NowMs() - before;
  if (result != 0) ++g_nonzeroRenders;
  Beat("render");
  if (g_options.delay > 0) Sleep(static_cast<DWORD>(g_options.delay));
  return took;
}

// Renders until 'flips' more frames reached the screen; the frames it took,
// or -1 if they did not come within 'maxFrames'.
int RenderUntilFlips(VisModule* module, int flips, int maxFrames) {
  LONG start = FlipsDone();
  for (int frame = 1; frame <= maxFrames; ++frame) {
    Frame(module);
    if (FlipsDone() - start >= flips) return frame;
  }
  return -1;
}

// Renders while another process runs; false if it did not end in time.
bool RenderWhileRunning(VisModule* module, HANDLE process, DWORD timeoutMs, DWORD* exitCode) {
  double end = NowMs() + timeoutMs;
  while (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
    if (NowMs() > end) {
      TerminateProcess(process, 9);
      CloseHandle(process);
      return false;
    }
    Frame(module);
  }
  GetExitCodeProcess(process, exitCode);
  CloseHandle(process);
  return true;
}

HWND PluginWindow() {
  return FindWindowA(kPluginClass, kPluginTitle);
}

D3DContext* PluginContext() {
  HWND window = PluginWindow();
  if (window == nullptr) return nullptr;
  return reinterpret_cast<D3DContext*>(SendMessageA(window, kGetContext, 0, 0));
}

// Counts the lit pixels in the back buffer, which after a flip holds the
// frame shown before; sampled every fourth pixel of every fourth row.
long LitPixels() {
  HWND window = PluginWindow();
  if (window == nullptr) return -1;
  auto* surface = reinterpret_cast<IDirectDrawSurface*>(SendMessageA(window, kGetSurface, 0, 0));
  if (surface == nullptr) return -1;
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return -1;
  long lit = 0;
  DWORD bytes = desc.ddpfPixelFormat.dwRGBBitCount / 8;
  for (DWORD y = 0; y < desc.dwHeight; y += 4) {
    const unsigned char* row = static_cast<const unsigned char*>(desc.lpSurface) + y * desc.lPitch;
    for (DWORD x = 0; x < desc.dwWidth; x += 4) {
      const unsigned char* pixel = row + x * bytes;
      bool any = false;
      for (DWORD b = 0; b < bytes && b < 3; ++b) any = any || pixel[b] != 0;
      if (any) ++lit;
    }
  }
  surface->Unlock(nullptr);
  return lit;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

// ------------------------------------------------------- dialog and box closer

// A hostile WM_COMMAND may open the About box or a change dialog, whose
// modal loop would wait for a person; this thread cancels every dialog box
// of this process as soon as it shows.
volatile LONG g_dialogsClosed = 0;
HWND g_lastDialog = nullptr;
volatile LONG g_closerRunning = 0;

BOOL CALLBACK CloseIfDialog(HWND window, LPARAM) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
  char name[16] = "";
  GetClassNameA(window, name, sizeof(name));
  if (std::strcmp(name, "#32770") == 0) {
    // Cancel closes a change dialog; the About box closes only on OK, and
    // what is left queued for a dialog that has gone is dropped.
    PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    PostMessageA(window, WM_COMMAND, IDOK, 0);
    if (window != g_lastDialog) InterlockedIncrement(&g_dialogsClosed);
    g_lastDialog = window;
  }
  return TRUE;
}

DWORD WINAPI CloserMain(void*) {
  while (InterlockedCompareExchange(&g_closerRunning, 0, 0) != 0) {
    EnumWindows(CloseIfDialog, 0);
    Sleep(30);
  }
  return 0;
}

HANDLE StartCloser() {
  InterlockedExchange(&g_closerRunning, 1);
  return CreateThread(nullptr, 0, CloserMain, nullptr, 0, nullptr);
}

void StopCloser(HANDLE thread) {
  InterlockedExchange(&g_closerRunning, 0);
  if (thread != nullptr) {
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
  }
}

void IntruderPath(char* out, DWORD size) {
  PathBesideProgram("zarn_soak_intruder.exe", out, size);
}

HANDLE StartIntruder(const char* arguments) {
  char path[MAX_PATH];
  IntruderPath(path, sizeof(path));
  char line[1024];
  std::snprintf(line, sizeof(line), "\"%s\" %s", path, arguments);
  return StartProgram(line);
}

// The lie a hostile sender told about activation and size is put right the
// way the system would on the next real change: a minimized window is
// restored from its system menu, the window is brought to the front, and
// the window is told what is true now (active, restored).
void RestoreTruth(HWND window) {
  if (IsIconic(window)) SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
  SetForegroundWindow(window);
  Pump();
  if (GetForegroundWindow() == window) {
    SendMessageA(window, WM_ACTIVATEAPP, TRUE, static_cast<LPARAM>(GetCurrentThreadId()));
  }
  if (!IsIconic(window)) {
    RECT client = {0, 0, 0, 0};
    GetClientRect(window, &client);
    SendMessageA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  }
  Pump();
}

// ------------------------------------------------------------- scenarios

int LongRun() {
  const char* scenario = "longrun";
  static const char* kNames[] = {"oscilloscope", "ribbon", "color-circle", "carpet"};
  for (int index = 0; index < 4; ++index) {
    VisModule* module = Module(index);
    DisplayMode desktop = CurrentDisplayMode();
    if (!Init(module, g_hostWindow)) {
      Result(scenario, kNames[index], false, "init failed");
      continue;
    }
    DisplayMode mode = CurrentDisplayMode();
    std::vector<double> times;
    times.reserve(static_cast<size_t>(g_options.frames));
    LONG flipsBefore = FlipsDone();
    LONG failuresBefore = FlipFailures();
    long minLit = -1;
    for (int frame = 1; frame <= g_options.frames; ++frame) {
      times.push_back(Frame(module));
      if (frame % (g_options.frames / 4 > 0 ? g_options.frames / 4 : 1) == 0) {
        long lit = LitPixels();
        if (minLit < 0 || lit < minLit) minLit = lit;
      }
    }
    LONG flips = FlipsDone() - flipsBefore;
    LONG flipFailures = FlipFailures() - failuresBefore;
    bool windowAlive = PluginWindow() != nullptr;
    Quit(module);
    Pump();
    DisplayMode after = CurrentDisplayMode();
    double maxMs = Percentile(times, 1.0);
    bool ok = windowAlive && flips >= g_options.frames - 10 && maxMs < kFrameBoundMs &&
              minLit > 0 && after == desktop && g_nonzeroRenders == 0;
    Result(scenario, kNames[index], ok,
           "%d frames in %s, %ld flipped (%ld flip failures), render ms median %.3f p99 %.3f max "
           "%.1f (bound %.0f), lit pixels >= %ld, desktop %s after quit",
           g_options.frames, ModeText(mode), flips, flipFailures, Percentile(times, 0.5),
           Percentile(times, 0.99), maxMs, kFrameBoundMs, minLit, ModeText(after));
  }
  return 0;
}

// Lets another process do something to the display while the plug-in
// renders, then checks that frames come back within a bound and in the
// plug-in's own mode.
struct Recovery {
  int worstFrames = 0;
  int failed = 0;
  int wrongMode = 0;
  int lostSeen = 0;
  int minimizedAfter = 0;
};

void CheckRecovery(VisModule* module, const DisplayMode& wanted, Recovery* recovery) {
  int frames = RenderUntilFlips(module, 5, kRecoveryFrames);
  if (frames < 0) {
    ++recovery->failed;
    HWND window = PluginWindow();
    if (window != nullptr && IsIconic(window)) ++recovery->minimizedAfter;
  } else {
    recovery->worstFrames = std::max(recovery->worstFrames, frames);
  }
  if (!(CurrentDisplayMode() == wanted)) ++recovery->wrongMode;
}

bool SurfacesLost() {
  D3DContext* context = PluginContext();
  return context == nullptr || !context->IsReady() || context->primary == nullptr ||
         context->primary->IsLost() != DD_OK;
}

constexpr WPARAM kModesCommand = 40004;

struct DialogRound {
  HWND window;
  bool dialogSeen;
  bool intruderOk;
};

BOOL CALLBACK FindDialogOf(HWND window, LPARAM out) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char name[16] = "";
  GetClassNameA(window, name, sizeof(name));
  if (process == GetCurrentProcessId() && std::strcmp(name, "#32770") == 0) {
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindOwnDialog() {
  HWND found = nullptr;
  EnumWindows(FindDialogOf, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Waits for the mode dialog, lets another program take the foreground,
// switches back to the plug-in as the user would and cancels the dialog.
DWORD WINAPI ForegroundUnderDialog(void* parameter) {
  auto* job = static_cast<DialogRound*>(parameter);
  HWND dialog = nullptr;
  for (double end = NowMs() + 10000; dialog == nullptr && NowMs() < end; Sleep(10)) {
    dialog = FindOwnDialog();
  }
  job->dialogSeen = dialog != nullptr;
  HANDLE intruder = StartIntruder("foreground 400");
  DWORD exitCode = 1;
  if (intruder != nullptr && WaitForSingleObject(intruder, 30000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(intruder, &exitCode);
  }
  if (intruder != nullptr) CloseHandle(intruder);
  job->intruderOk = exitCode == 0;
  SetForegroundWindow(job->window);
  Sleep(100);  // pacing: the activation's messages reach the window first
  for (double end = NowMs() + 10000; NowMs() < end; Sleep(20)) {
    HWND open = FindOwnDialog();
    if (open == nullptr) break;
    PostMessageA(open, WM_COMMAND, IDCANCEL, 0);
  }
  return 0;
}

int Away() {
  const char* scenario = "away";
  VisModule* module = Module(0);
  DisplayMode desktop = CurrentDisplayMode();
  if (!Init(module, g_hostWindow) || RenderUntilFlips(module, 10, 1000) < 0) {
    Result(scenario, "start", false, "init failed or nothing drawn");
    return 1;
  }
  DisplayMode mode = CurrentDisplayMode();
  HWND window = PluginWindow();

  // Another process switches the display to another mode and back.
  Recovery modeChange;
  int intruderFailures = 0;
  for (int round = 0; round < g_options.rounds; ++round) {
    const char* other = round % 2 == 0 ? "mode 800 600 32 300" : "mode 1024 768 16 300";
    HANDLE intruder = StartIntruder(other);
    DWORD exitCode = 1;
    LONG failuresBefore = FlipFailures();
    if (intruder == nullptr || !RenderWhileRunning(module, intruder, 30000, &exitCode) ||
        exitCode != 0) {
      ++intruderFailures;
    }
    if (FlipFailures() != failuresBefore || SurfacesLost()) ++modeChange.lostSeen;
    CheckRecovery(module, mode, &modeChange);
  }
  Result(scenario, "mode-changed-by-other-process",
         modeChange.failed == 0 && modeChange.wrongMode == 0 && intruderFailures == 0,
         "%d rounds (800x600x32 / 1024x768x16 and back to %s): recovered within %d frames "
         "(bound %d), %d not recovered, %d in a wrong mode, losses seen in %d, intruder "
         "failures %d",
         g_options.rounds, ModeText(mode), modeChange.worstFrames, kRecoveryFrames,
         modeChange.failed, modeChange.wrongMode, modeChange.lostSeen, intruderFailures);

  // Another window takes the foreground; then the user switches back to the
  // plug-in (activation, as with Alt+Tab).
  Recovery foreground;
  intruderFailures = 0;
  for (int round = 0; round < g_options.rounds; ++round) {
    HANDLE intruder = StartIntruder("foreground 400");
    DWORD exitCode = 1;
    bool lost = false;
    if (intruder == nullptr) {
      ++intruderFailures;
    } else {
      double end = NowMs() + 30000;
      while (WaitForSingleObject(intruder, 0) == WAIT_TIMEOUT && NowMs() < end) {
        Frame(module);
        lost = lost || SurfacesLost() || IsIconic(window);
      }
      if (!RenderWhileRunning(module, intruder, 1000, &exitCode) || exitCode != 0) {
        ++intruderFailures;
      }
    }
    if (lost) ++foreground.lostSeen;
    SetForegroundWindow(window);
    CheckRecovery(module, mode, &foreground);
    if (IsIconic(window)) {
      // Without a way back the rest of the run would see nothing; the
      // user's click on the taskbar button restores the window.
      SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
      RenderUntilFlips(module, 5, kRecoveryFrames);
    }
  }
  Result(scenario, "foreground-taken-by-other-window",
         foreground.failed == 0 && foreground.wrongMode == 0 && intruderFailures == 0,
         "%d rounds: surfaces lost or window minimized in %d, recovered within %d frames "
         "(bound %d), %d not recovered (%d of them left minimized), %d in a wrong mode, "
         "intruder failures %d",
         g_options.rounds, foreground.lostSeen, foreground.worstFrames, kRecoveryFrames,
         foreground.failed, foreground.minimizedAfter, foreground.wrongMode, intruderFailures);

  // The same while the mode dialog is open (the display handed to GDI):
  // another window takes the foreground, the user comes back and cancels.
  Recovery underDialog;
  intruderFailures = 0;
  int dialogsSeen = 0;
  for (int round = 0; round < g_options.rounds; ++round) {
    DialogRound job = {window, false, false};
    HANDLE helper = CreateThread(nullptr, 0, ForegroundUnderDialog, &job, 0, nullptr);
    PostMessageA(window, WM_COMMAND, kModesCommand, 0);
    // The dialog's modal loop runs inside this; it ends when the helper
    // cancels the dialog.
    double end = NowMs() + 30000;
    while (helper != nullptr && NowMs() < end &&
           MsgWaitForMultipleObjects(1, &helper, FALSE, 20, QS_ALLINPUT) != WAIT_OBJECT_0) {
      Pump();
      Beat("dialog round");
    }
    if (helper != nullptr) CloseHandle(helper);
    if (!job.intruderOk) ++intruderFailures;
    if (job.dialogSeen) ++dialogsSeen;
    CheckRecovery(module, mode, &underDialog);
    if (IsIconic(window)) {
      SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
      RenderUntilFlips(module, 5, kRecoveryFrames);
    }
  }
  Result(scenario, "foreground-taken-under-dialog",
         underDialog.failed == 0 && underDialog.wrongMode == 0 && intruderFailures == 0 &&
             dialogsSeen == g_options.rounds,
         "%d rounds with the mode dialog open (%d dialogs seen): recovered within %d frames "
         "(bound %d) after the dialog closed, %d not recovered (%d of them left minimized), %d "
         "in a wrong mode, intruder failures %d",
         g_options.rounds, dialogsSeen, underDialog.worstFrames, kRecoveryFrames,
         underDialog.failed, underDialog.minimizedAfter, underDialog.wrongMode,
         intruderFailures);

  // Minimize and restore through the system menu's commands.
  Recovery minimize;
  int drawnWhileMinimized = 0;
  for (int round = 0; round < g_options.minimize; ++round) {
    SendMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    LONG flipsBefore = FlipsDone();
    for (int frame = 0; frame < 5; ++frame) Frame(module);
    if (FlipsDone() != flipsBefore) ++drawnWhileMinimized;
    SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    CheckRecovery(module, mode, &minimize);
  }
  Result(scenario, "minimize-restore",
         minimize.failed == 0 && minimize.wrongMode == 0 && drawnWhileMinimized == 0,
         "%d rounds through SC_MINIMIZE/SC_RESTORE: recovered within %d frames (bound %d), %d "
         "not recovered, %d in a wrong mode, drawn while minimized in %d",
         g_options.minimize, minimize.worstFrames, kRecoveryFrames, minimize.failed,
         minimize.wrongMode, drawnWhileMinimized);

  Quit(module);
  Pump();
  ResultDesktopBack(scenario, desktop);
  return 0;
}

int Hostile() {
  const char* scenario = "hostile";
  VisModule* module = Module(1);
  DisplayMode desktop = CurrentDisplayMode();
  if (!Init(module, g_hostWindow) || RenderUntilFlips(module, 10, 1000) < 0) {
    Result(scenario, "start", false, "init failed or nothing drawn");
    return 1;
  }
  DisplayMode mode = CurrentDisplayMode();
  HWND window = PluginWindow();
  LPARAM knownPointer = SendMessageA(window, kGetContext, 0, 0);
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
  bool attached = alive && SendMessageA(window, kIsReady, 0, 0) == 1;
  Result(scenario, "sent-from-host-thread",
         alive && frames > 0 && attached && CurrentDisplayMode() == mode,
         "%d messages sent (%ld dialog boxes opened and closed): window %s, context %s, "
         "rendering %s",
         sent, g_dialogsClosed, alive ? "alive" : "gone", attached ? "attached" : "not attached",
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
    attached = alive && SendMessageA(window, kIsReady, 0, 0) == 1;
    Result(scenario, "posted-from-other-process",
           ran && exitCode == 0 && alive && frames > 0 && attached && CurrentDisplayMode() == mode,
           "%d messages posted (intruder %s, exit %lu): window %s, context %s, rendering %s", 
           g_options.messages, ran ? "ran" : "failed", exitCode, alive ? "alive" : "gone",
           attached ? "attached" : "not attached", frames > 0 ? "resumed" : "did not resume");
  }
  StopCloser(closer);
  Quit(module);
  Pump();
  ResultDesktopBack(scenario, desktop);
  return 0;
}

// ------------------------------------------------------------- host misuse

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
  Pump();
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
  Pump();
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
  Pump();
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
  windowClass.lpszClassName = kPluginClass;
  RegisterClassA(&windowClass);
  HWND impostor = CreateWindowExA(0, kPluginClass, kPluginTitle, WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
  bool second = Init(module, g_hostWindow);
  if (second) Quit(module);
  DestroyWindow(impostor);
  UnregisterClassA(kPluginClass, windowClass.hInstance);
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
  Pump();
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
  Pump();
  bool ok = frames > 0 && CurrentDisplayMode() == desktop;
  std::snprintf(what, size, "ran without an owner: %s", frames > 0 ? "drew" : "drew nothing");
  return ok;
}

bool HostWindowDestroyed(VisModule* module, char* what, size_t size) {
  DisplayMode desktop = CurrentDisplayMode();
  HWND host = CreateHost("doomed host");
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
  Pump();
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
  Pump();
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
  Pump();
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
  LONG before = g_dialogsClosed;
  module->hostWindow = g_hostWindow;
  module->onConfig(module);
  StopCloser(closer);
  std::snprintf(what, size, "configuration box shown and closed (%ld)",
                g_dialogsClosed - before);
  return true;
}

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
    bool recovered = g_header != nullptr && ProperRun(Module(0), next, sizeof(next));
    Result(scenario, entry.name, survived && recovered, "%s; %s", what, next);
  }
  return 0;
}

// --------------------------------------------------------------- cycles

int Cycles() {
  const char* scenario = "cycles";
  DisplayMode desktop = CurrentDisplayMode();
  Memory start = MemoryNow();
  Memory last{};
  int failedInits = 0, notDrawn = 0, wrongDesktop = 0, done = 0;
  for (int cycle = 1; cycle <= g_options.cycles; ++cycle) {
    // Each of the four modules in turn, as a user trying them out would.
    VisModule* module = Module((cycle - 1) % 4);
    if (!Init(module, g_hostWindow)) {
      ++failedInits;
      continue;
    }
    if (RenderUntilFlips(module, 10, kRecoveryFrames) < 0) ++notDrawn;
    Quit(module);
    Pump();
    if (!(CurrentDisplayMode() == desktop)) ++wrongDesktop;
    Memory now = MemoryNow();
    last = now;
    ++done;
    std::printf("cycle %d %s: working set %ld KB, private %ld KB\n", cycle, g_options.name,
                Kb(now.workingSet), Kb(now.privateBytes));
    std::fflush(stdout);
  }
  // The growth from before the first init to after the last quit, over the
  // cycles: Wine's heap grows in steps of about 1 MB that fall on whichever
  // cycle crosses them, so a span that leaves out the first cycle moves by
  // a step between two runs of the same calls, and a short run shows it.
  double perCycles = done > 0 ? static_cast<double>(done) : 1.0;
  double wsPerCycle = static_cast<double>(Kb(last.workingSet) - Kb(start.workingSet)) / perCycles;
  double privPerCycle =
      static_cast<double>(Kb(last.privateBytes) - Kb(start.privateBytes)) / perCycles;
  Result(scenario, g_options.name, failedInits == 0 && notDrawn == 0 && wrongDesktop == 0,
         "%d cycles: %d failed inits, %d drew nothing, desktop wrong after %d; per cycle "
         "working set %+.0f KB, private %+.0f KB (before the first: %ld / %ld KB, after the "
         "last: %ld / %ld KB)",
         g_options.cycles, failedInits, notDrawn, wrongDesktop, wsPerCycle, privPerCycle,
         Kb(start.workingSet), Kb(start.privateBytes), Kb(last.workingSet),
         Kb(last.privateBytes));
  std::printf("MEMORY %s %.0f %.0f\n", g_options.name, wsPerCycle, privPerCycle);
  return 0;
}

bool ParseOptions(int argc, char** argv) {
  if (argc < 2) return false;
  g_options.scenario = argv[1];
  for (int i = 2; i < argc; ++i) {
    bool hasValue = i + 1 < argc;
    if (!hasValue) return false;
    const char* value = argv[++i];
    if (std::strcmp(argv[i - 1], "--frames") == 0) {
      g_options.frames = std::atoi(value);
    } else if (std::strcmp(argv[i - 1], "--delay") == 0) {
      g_options.delay = std::atoi(value);
    } else if (std::strcmp(argv[i - 1], "--rounds") == 0) {
      g_options.rounds = std::atoi(value);
    } else if (std::strcmp(argv[i - 1], "--minimize") == 0) {
      g_options.minimize = std::atoi(value);
    } else if (std::strcmp(argv[i - 1], "--messages") == 0) {
      g_options.messages = std::atoi(value);
    } else if (std::strcmp(argv[i - 1], "--seed") == 0) {
      g_options.seed = std::strtoul(value, nullptr, 10);
    } else if (std::strcmp(argv[i - 1], "--cycles") == 0) {
      g_options.cycles = std::atoi(value);
    } else if (std::strcmp(argv[i - 1], "--dll") == 0) {
      std::snprintf(g_options.dll, sizeof(g_options.dll), "%s", value);
    } else if (std::strcmp(argv[i - 1], "--name") == 0) {
      g_options.name = value;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!ParseOptions(argc, argv)) {
    std::fprintf(stderr, "usage: zarn_soak longrun|away|hostile|misuse|cycles [options]\n");
    return 2;
  }
  if (g_options.dll[0] == '\0') PathBesideProgram("..\\vis_zarn.dll", g_options.dll, MAX_PATH);
  const char* scenario = g_options.scenario;
  // Every run starts from the desktop's own mode, whatever an earlier run
  // that ended badly left behind.
  ChangeDisplaySettingsA(nullptr, 0);
  // A render or message that does not come back within this ends the run.
  StartWatchdog(scenario, 60000);
  if (!InstallFlipCounter()) {
    Result(scenario, "setup", false, "cannot count flips");
    return 1;
  }
  if (!LoadPlugin()) {
    Result(scenario, "setup", false, "cannot load %s", g_options.dll);
    return 1;
  }
  g_hostWindow = CreateHost("Zarn soak host");
  ShowWindow(g_hostWindow, SW_SHOWNOACTIVATE);

  int status = 2;
  if (std::strcmp(scenario, "longrun") == 0) {
    status = LongRun();
  } else if (std::strcmp(scenario, "away") == 0) {
    status = Away();
  } else if (std::strcmp(scenario, "hostile") == 0) {
    status = Hostile();
  } else if (std::strcmp(scenario, "misuse") == 0) {
    status = Misuse();
  } else if (std::strcmp(scenario, "cycles") == 0) {
    status = Cycles();
  } else {
    std::fprintf(stderr, "unknown scenario %s\n", scenario);
  }
  DestroyWindow(g_hostWindow);
  UnloadPlugin();
  if (status == 0 && FailureCount() != 0) status = 1;
  std::fflush(stdout);
  return status;
}
