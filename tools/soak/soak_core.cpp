// The soak runs that need the plug-in's insides: the plug-in is linked in
// whole (with its resources) and started through its own callbacks, so the
// context's change operations and the log's threshold can be reached.
//
//   zarn_soak_core changes [--changes N]   run-time changes of mode and device
//   zarn_soak_core log                     the log file not writable or locked

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/platform.h"
#include "base/vis_module.h"
#include "catalogue/catalogue.h"
#include "d3dcontext/context.h"
#include "diag/log.h"
#include "host/host_window.h"
#include "host/plugin_library.h"
#include "plugin/startup.h"
#include "scene/scene.h"
#include "soak/soak_player.h"
#include "soak/soak_support.h"

namespace {

DisplayMode ModeOf(const ModeInfo* mode) {
  DisplayMode result;
  DWORD refresh = 0;
  if (mode != nullptr) GetModeParams(mode, &result.width, &result.height, &result.bits, &refresh);
  return result;
}

// ------------------------------------------------------------- changes

int Changes(int count) {
  const char* scenario = "changes";
  HWND host = CreateHostWindow(GetModuleHandleA(nullptr), "Zarn soak host");
  VisModule* module = VisGetModule(0);
  DisplayMode desktop = CurrentDisplayMode();
  if (!Init(module, host) || RenderUntilFlips(module, 5, kRecoveryFrames) < 0) {
    Result(scenario, "start", false, "init failed or nothing drawn");
    return 1;
  }
  DeviceInfo* software = nullptr;
  DeviceInfo* hardware = nullptr;
  for (DeviceInfo* device = g_context->driverInfo->firstDevice; device != nullptr;
       device = device->nextDevice) {
    if (IsHardwareDevice(device)) {
      if (hardware == nullptr) hardware = device;
    } else if (software == nullptr) {
      software = device;
    }
  }
  if (software == nullptr || hardware == nullptr) {
    Result(scenario, "devices", false, "the driver lists no RGB or no HAL device");
    Quit(module);
    return 1;
  }
  // No device renders 8-bit modes under Wine: that change must be refused
  // before anything is torn down, and rendering go on in the mode before.
  static const DisplayMode kModes[] = {
      {640, 480, 16}, {800, 600, 32}, {1024, 768, 16}, {640, 480, 8}};
  constexpr int kModeCount = sizeof(kModes) / sizeof(kModes[0]);
  DeviceInfo* devices[] = {software, hardware};

  int succeeded = 0, refused = 0, notReady = 0, wrongRecords = 0, wrongMode = 0, notDrawn = 0;
  int worstFrames = 0;
  HRESULT firstRefusal = S_OK;
  for (int change = 0; change < count; ++change) {
    ModeInfo* oldMode = g_context->modeInfo;
    DeviceInfo* oldDevice = g_context->deviceInfo;
    HRESULT hr;
    bool recordsRight;
    Beat("change");
    if (change % 2 == 0) {
      const DisplayMode& wanted = kModes[(change / 2) % kModeCount];
      hr = g_context->ChangeMode(wanted.width, wanted.height, wanted.bits);
      recordsRight = SUCCEEDED(hr) ? ModeOf(g_context->modeInfo) == wanted
                                   : g_context->modeInfo == oldMode &&
                                         g_context->deviceInfo == oldDevice;
    } else {
      DeviceInfo* wanted = devices[(change / 2) % 2];
      hr = g_context->ChangeDevice(&wanted->guid, nullptr);
      recordsRight = SUCCEEDED(hr) ? g_context->deviceInfo == wanted
                                   : g_context->modeInfo == oldMode &&
                                         g_context->deviceInfo == oldDevice;
    }
    if (SUCCEEDED(hr)) {
      ++succeeded;
    } else {
      if (refused == 0) firstRefusal = hr;
      ++refused;
    }
    if (!recordsRight) ++wrongRecords;
    if (!g_context->IsReady()) ++notReady;
    if (!(CurrentDisplayMode() == ModeOf(g_context->modeInfo))) ++wrongMode;
    int frames = RenderUntilFlips(module, 5, kRecoveryFrames);
    if (frames < 0) {
      ++notDrawn;
    } else if (frames > worstFrames) {
      worstFrames = frames;
    }
  }
  Result(scenario, "mode-and-device", notReady == 0 && wrongRecords == 0 && wrongMode == 0 &&
                                          notDrawn == 0,
         "%d changes (640x480x16, 800x600x32, 1024x768x16, 640x480x8; RGB and HAL): %d made, %d refused "
         "and rolled back (first 0x%08lx), not ready after %d, records wrong after %d, display "
         "mode wrong after %d, nothing drawn after %d, frames drawn again within %d",
         count, succeeded, refused, static_cast<unsigned long>(firstRefusal), notReady,
         wrongRecords, wrongMode, notDrawn, worstFrames);
  Quit(module);
  ResultDesktopBack(scenario, desktop);
  DestroyWindow(host);
  return 0;
}

// ---------------------------------------------------------------- log

constexpr char kLogPath[] = "c:\\debug3d.log";

volatile LONG g_debuggerLines = 0;

void WINAPI CountDebuggerLine(LPCSTR text) {
  InterlockedIncrement(&g_debuggerLines);
  OutputDebugStringA(text);
}

void RemoveLogPath() {
  SetFileAttributesA(kLogPath, FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(kLogPath);
  RemoveDirectoryA(kLogPath);
}

LONGLONG LogSize() {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(kLogPath, GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -2;
  return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

struct LogRun {
  bool initOk = false;
  LONG flips = 0;
  LONG debuggerLines = 0;
  bool changesOk = false;
  bool desktopBack = false;
};

// One start-to-quit run with every report let through the threshold: the
// scene's reports come from a scene that is not attached to any context.
LogRun RunWithLog(HWND host) {
  LogRun run;
  VisModule* module = VisGetModule(2);
  DisplayMode desktop = CurrentDisplayMode();
  g_debuggerLines = 0;
  run.initOk = Init(module, host);
  if (!run.initOk) return run;
  LONG flips = FlipsDone();
  for (int frame = 0; frame < 200; ++frame) Frame(module);
  D3DScene loose;
  for (int i = 0; i < 5; ++i) loose.Render();
  run.changesOk = SUCCEEDED(g_context->ChangeMode(800, 600, 32)) &&
                  SUCCEEDED(g_context->ChangeMode(640, 480, 16));
  for (int frame = 0; frame < 50; ++frame) Frame(module);
  run.flips = FlipsDone() - flips;
  Quit(module);
  run.debuggerLines = g_debuggerLines;
  run.desktopBack = CurrentDisplayMode() == desktop;
  return run;
}

int Log() {
  const char* scenario = "log";
  HWND host = CreateHostWindow(GetModuleHandleA(nullptr), "Zarn soak host");
  g_platform.OutputDebugStringA = CountDebuggerLine;
  DWORD threshold = g_logThreshold;
  g_logThreshold = 1;

  RemoveLogPath();
  LogRun control = RunWithLog(host);
  LONGLONG written = LogSize();
  Result(scenario, "writable", control.initOk && control.changesOk && control.desktopBack &&
                                   control.debuggerLines >= 5 && written > 0,
         "%ld frames flipped, %ld report lines to the debugger, %lld bytes in the log file",
         control.flips, control.debuggerLines, written);

  struct Variant {
    const char* name;
    const char* how;
  };
  static const Variant kVariants[] = {
      {"locked-by-other-process", "held open without sharing by another process"},
      {"directory-in-its-place", "a directory in its place"},
  };
  for (const Variant& variant : kVariants) {
    RemoveLogPath();
    HANDLE locker = nullptr;
    if (std::strcmp(variant.name, "locked-by-other-process") == 0) {
      char path[MAX_PATH], line[1024];
      PathBesideProgram("zarn_soak_intruder.exe", path, sizeof(path));
      std::snprintf(line, sizeof(line), "\"%s\" lock %s 60000", path, kLogPath);
      locker = StartProgram(line);
      // Locked once the file exists and cannot be opened for writing here.
      double end = NowMs() + 20000;
      for (;;) {
        HANDLE probe = CreateFileA(kLogPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
        if (probe == INVALID_HANDLE_VALUE && LogSize() >= 0) break;
        if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
        if (NowMs() > end) break;
        Beat("wait for the lock");
        Sleep(10);
      }
    } else {
      // (A read-only file would not do: Wine runs as root here, and root
      // writes to it all the same.)
      CreateDirectoryA(kLogPath, nullptr);
    }
    LONGLONG before = LogSize();
    LogRun run = RunWithLog(host);
    LONGLONG after = LogSize();
    if (locker != nullptr) {
      TerminateProcess(locker, 0);
      WaitForSingleObject(locker, 5000);
      CloseHandle(locker);
    }
    bool same = run.initOk == control.initOk && run.changesOk == control.changesOk &&
                run.desktopBack && run.debuggerLines == control.debuggerLines &&
                run.flips >= control.flips - 5;
    Result(scenario, variant.name, same && after == before,
           "log file %s: %ld frames flipped (writable: %ld), %ld debugger lines (writable: "
           "%ld), mode changes %s, log %s",
           variant.how, run.flips, control.flips, run.debuggerLines, control.debuggerLines,
           run.changesOk ? "made" : "failed", after == before ? "untouched" : "changed");
  }
  RemoveLogPath();
  g_logThreshold = threshold;
  ResetPlatform();
  DestroyWindow(host);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zarn_soak_core changes [--changes N] | log\n");
    return 2;
  }
  const char* scenario = argv[1];
  // Every run starts from the desktop's own mode, whatever an earlier run
  // that ended badly left behind.
  ChangeDisplaySettingsA(nullptr, 0);
  StartWatchdog(scenario, 60000);
  SetPlayerLibrary(GetModuleHandleA(nullptr));
  if (!InstallFlipCounter()) {
    Result(scenario, "setup", false, "cannot count flips");
    return 1;
  }
  int status = 2;
  if (std::strcmp(scenario, "changes") == 0) {
    int count = 200;
    if (argc >= 4 && std::strcmp(argv[2], "--changes") == 0) count = std::atoi(argv[3]);
    status = Changes(count);
  } else if (std::strcmp(scenario, "log") == 0) {
    status = Log();
  } else {
    std::fprintf(stderr, "unknown scenario %s\n", scenario);
  }
  if (status == 0 && FailureCount() != 0) status = 1;
  std::fflush(stdout);
  return status;
}
