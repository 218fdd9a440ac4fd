// Drives the built plug-in DLL the way a player does, for a long time and
// under the things a real system does to it. One scenario per run, so that
// a crash or hang ends only that scenario; scripts/soak runs them all and
// builds its table from the "SOAK ..." lines.
//
//   zarn_soak longrun  [--frames N] [--delay MS]     (soak_longrun.cpp)
//   zarn_soak away     [--rounds N] [--minimize N]   (soak_away.cpp)
//   zarn_soak hostile  [--messages N] [--seed N]     (soak_hostile.cpp)
//   zarn_soak misuse                                 (soak_misuse.cpp)
//   zarn_soak cycles   [--cycles N] [--name NAME] [--reference PATH]
//                                                    (soak_cycles.cpp)
//   zarn_soak switches [--rounds N]                  (soak_switches.cpp)
//
// Every scenario takes --dll PATH: the DLL is build/vis_zarn.dll unless it
// names another one with the same export (the benchmark's reference
// library, or a test build of the plug-in, for the cycles).

#include "soak/soak_host.h"

#include <ddraw.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d3dcontext/context.h"  // the context the window hands out in this process
#include "host/host_window.h"
#include "host/plugin_ids.h"

Options g_options;
PluginLibrary g_plugin;
HWND g_hostWindow = nullptr;

VisModule* Module(int index) {
  return g_plugin.Module(index);
}

bool LoadPlugin() {
  if (!g_plugin.Load(g_options.dll)) return false;
  SetPlayerLibrary(g_plugin.module);
  return true;
}

void UnloadPlugin() {
  g_plugin.Unload();
  SetPlayerLibrary(nullptr);
}

bool StartDrawing(const char* scenario, VisModule* module) {
  if (Init(module, g_hostWindow) && RenderUntilFlips(module, 10, 1000) >= 0) return true;
  Result(scenario, "start", false, "init failed or nothing drawn");
  return false;
}

HWND PluginWindow() {
  return FindPluginWindow();
}

D3DContext* PluginContext() {
  HWND window = PluginWindow();
  if (window == nullptr) return nullptr;
  return reinterpret_cast<D3DContext*>(SendMessageA(window, WM_D3D_GET_CONTEXT, 0, 0));
}

bool SurfacesLost() {
  // A window that hands out no context shows no loss this way; the flip
  // failures still do.
  D3DContext* context = PluginContext();
  if (context == nullptr) return false;
  return !context->IsReady() || context->primary == nullptr ||
         context->primary->IsLost() != DD_OK;
}

long LitPixels() {
  HWND window = PluginWindow();
  if (window == nullptr) return -1;
  return LitPixelsOf(
      reinterpret_cast<IDirectDrawSurface*>(SendMessageA(window, WM_D3D_GET_SURFACE, 0, 0)));
}

// ------------------------------------------------------- dialog and box closer

namespace {

volatile LONG g_dialogsClosed = 0;
HWND g_lastDialog = nullptr;
volatile LONG g_closerRunning = 0;
// What the last dialog showed, read by the closer before it closed it.
ShownDialog g_lastShown;

BOOL CALLBACK AppendChildText(HWND child, LPARAM out) {
  auto* shown = reinterpret_cast<ShownDialog*>(out);
  char text[256] = "";
  GetWindowTextA(child, text, sizeof(text));
  for (char* c = text; *c != '\0'; ++c) {
    if (*c == '\r' || *c == '\n') *c = ' ';  // one line per result
  }
  size_t used = std::strlen(shown->text);
  if (text[0] != '\0' && used + 2 < sizeof(shown->text)) {
    std::snprintf(shown->text + used, sizeof(shown->text) - used, "%s%s", used > 0 ? " | " : "",
                  text);
  }
  return TRUE;
}

bool IsOwnDialog(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char name[16] = "";
  GetClassNameA(window, name, sizeof(name));
  return process == GetCurrentProcessId() && std::strcmp(name, "#32770") == 0;
}

BOOL CALLBACK CloseIfDialog(HWND window, LPARAM) {
  if (!IsOwnDialog(window) || !IsWindowVisible(window)) return TRUE;
  if (window != g_lastDialog) {
    ShownDialog shown;
    GetWindowTextA(window, shown.caption, sizeof(shown.caption));
    EnumChildWindows(window, AppendChildText, reinterpret_cast<LPARAM>(&shown));
    shown.owner = GetWindow(window, GW_OWNER);
    g_lastShown = shown;
  }
  // Cancel closes a change dialog; the About box closes only on OK, and
  // what is left queued for a dialog that has gone is dropped.
  PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
  PostMessageA(window, WM_COMMAND, IDOK, 0);
  if (window != g_lastDialog) InterlockedIncrement(&g_dialogsClosed);
  g_lastDialog = window;
  return TRUE;
}

DWORD WINAPI CloserMain(void*) {
  while (InterlockedCompareExchange(&g_closerRunning, 0, 0) != 0) {
    EnumWindows(CloseIfDialog, 0);
    Sleep(30);
  }
  return 0;
}

BOOL CALLBACK FindDialogOf(HWND window, LPARAM out) {
  if (IsOwnDialog(window)) {
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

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

LONG DialogsClosed() {
  return InterlockedCompareExchange(&g_dialogsClosed, 0, 0);
}

ShownDialog LastShownDialog() {
  return g_lastShown;
}

HWND FindOwnDialog() {
  HWND found = nullptr;
  EnumWindows(FindDialogOf, reinterpret_cast<LPARAM>(&found));
  return found;
}

HANDLE StartIntruder(const char* arguments) {
  char path[MAX_PATH];
  PathBesideProgram("zarn_soak_intruder.exe", path, sizeof(path));
  char line[1024];
  std::snprintf(line, sizeof(line), "\"%s\" %s", path, arguments);
  return StartProgram(line);
}

void BringBack(HWND window) {
  if (IsIconic(window)) SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
  SetForegroundWindow(window);
  Pump();
}

void TellTruth(HWND window) {
  BringBack(window);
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

// ------------------------------------------------------------- the program

namespace {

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
    } else if (std::strcmp(argv[i - 1], "--reference") == 0) {
      std::snprintf(g_options.reference, sizeof(g_options.reference), "%s", value);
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
    std::fprintf(stderr, "usage: zarn_soak longrun|away|hostile|misuse|cycles|switches [options]\n");
    return 2;
  }
  if (g_options.dll[0] == '\0') PathBesideProgram("..\\vis_zarn.dll", g_options.dll, MAX_PATH);
  SetFrameDelay(g_options.delay);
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
  g_hostWindow = CreateHostWindow(GetModuleHandleA(nullptr), "Zarn soak host");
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
  } else if (std::strcmp(scenario, "switches") == 0) {
    status = Switches();
  } else {
    std::fprintf(stderr, "unknown scenario %s\n", scenario);
  }
  DestroyWindow(g_hostWindow);
  UnloadPlugin();
  if (status == 0 && FailureCount() != 0) status = 1;
  std::fflush(stdout);
  return status;
}
