// The log file not writable: locked by another process, or a directory in
// its place. The plug-in runs as with a writable log, and the file is left
// as it was.

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "base/platform.h"
#include "plugin/module_table.h"
#include "d3dcontext/context.h"
#include "diag/log.h"
#include "host/clock.h"
#include "host/host_window.h"
#include "host/plugin_library.h"
#include "plugin/startup.h"
#include "scene/scene.h"
#include "soak/soak_core.h"
#include "soak/soak_player.h"
#include "soak/soak_programs.h"
#include "soak/soak_results.h"
#include "soak/soak_screen.h"

namespace {

constexpr char kLogPath[] = "c:\\debug3d.log";

// Count for the current run only: RunWithLog sets it to 0 before Init and reads it after Quit.
volatile LONG g_debuggerLines = 0;

// Stands in for the platform table's debugger output while Log runs. It forwards to the Windows
// function directly, because a call through g_platform would come back here.
void WINAPI CountDebuggerLine(LPCSTR text) {
  InterlockedIncrement(&g_debuggerLines);
  OutputDebugStringA(text);
}

// Clears the path whatever is there: DeleteFileA fails on a directory and RemoveDirectoryA on a
// file, so the results are ignored. The attributes are reset first because a read-only file cannot
// be deleted.
void RemoveLogPath() {
  SetFileAttributesA(kLogPath, FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(kLogPath);
  RemoveDirectoryA(kLogPath);
}

// Returns -1 for no entry and -2 for a directory, so a result of 0 or more means a file exists. It
// asks for attributes without opening the file for data, which works even while another process
// holds it unshared.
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
  // The other fields keep their defaults here; desktopBack stays false, so a failed start can
  // never pass in Log.
  if (!run.initOk) return run;
  LONG flips = FlipsDone();
  for (int frame = 0; frame < 200; ++frame) Frame(module);
  D3DScene loose;
  for (int i = 0; i < 5; ++i) loose.Render();
  // The second change is tried only if the first succeeded.
  run.changesOk = SUCCEEDED(g_context->ChangeMode(800, 600, 32)) &&
                  SUCCEEDED(g_context->ChangeMode(640, 480, 16));
  for (int frame = 0; frame < 50; ++frame) Frame(module);
  run.flips = FlipsDone() - flips;
  Quit(module);
  // Read after Quit so that reports made during shutdown count too.
  run.debuggerLines = g_debuggerLines;
  run.desktopBack = CurrentDisplayMode() == desktop;
  return run;
}

}  // namespace

int Log() {
  const char* scenario = "log";
  HWND host = CreateHostWindow(GetModuleHandleA(nullptr), "Zarn soak host");
  g_platform.OutputDebugStringA = CountDebuggerLine;
  DWORD threshold = g_logThreshold;
  g_logThreshold = 1;

  RemoveLogPath();
  // The baseline for both variants. The path was cleared just before, so a size above 0 was
  // written by this run.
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
      // A failed open alone proves nothing, since it also fails before the intruder has created
      // the file; LogSize tells the two apart. OPEN_EXISTING keeps the probe from creating the
      // file itself. After 20 seconds the wait ends and the run goes ahead.
      for (;;) {
        HANDLE probe = CreateFileA(kLogPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
        if (probe == INVALID_HANDLE_VALUE && LogSize() >= 0) break;
        // Closed before the sleep, as an open handle here would make the intruder's unshared open
        // fail.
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
    // Measured while the obstacle is still in place. For a directory both sizes are -2, so equal
    // values mean it is still a directory.
    LONGLONG after = LogSize();
    if (locker != nullptr) {
      TerminateProcess(locker, 0);
      // The intruder's handle must be gone before the next RemoveLogPath can delete the file.
      WaitForSingleObject(locker, 5000);
      CloseHandle(locker);
    }
    // Debugger lines must match the control exactly, but flips may fall short by 5: with 250 in
    // the control, 245 still pass.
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
