/*
 * Prints the soak's result lines, counts the failed ones and ends the process when it hangs or
 * crashes. Beat moves a counter that a watchdog thread polls, and both the watchdog and the crash
 * filter report through Result before they terminate the process. StartWatchdog belongs before the
 * work it guards, since it also sets up the print lock while no second thread of its own is
 * running.
 */
#include "soak/soak_results.h"

#include <cstdarg>
#include <cstdio>

#include "host/clock.h"

namespace {

volatile LONG g_failures = 0;
CRITICAL_SECTION g_printLock;
bool g_printLockReady = false;

void EnsurePrintLock() {
  if (!g_printLockReady) {
    InitializeCriticalSection(&g_printLock);
    g_printLockReady = true;
  }
}

const char* g_watchedScenario = "";
volatile LONG g_beatCount = 0;
const char* volatile g_stage = "start";
DWORD g_watchTimeout = 0;

DWORD WINAPI WatchdogMain(void*) {
  // No beat count starts at -1, so the first pass takes the current count as a change and starts
  // the timeout from there.
  LONG lastCount = -1;
  double lastChange = NowMs();
  for (;;) {
    Sleep(250);
    LONG count = g_beatCount;
    double now = NowMs();
    if (count != lastCount) {
      lastCount = count;
      lastChange = now;
      continue;
    }
    if (now - lastChange > g_watchTimeout) {
      Result(g_watchedScenario, "no-hang", false, "nothing returned for %lu ms in stage '%s'",
             static_cast<unsigned long>(g_watchTimeout), g_stage);
      std::fflush(stdout);
      TerminateProcess(GetCurrentProcess(), 3);
    }
  }
}

// A crash is a finding: it is reported as one and ends the run, instead of
// Wine's debugger starting and waiting.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  unsigned long address = 0;
  // For an access violation the second parameter is the data address that was touched; other
  // exceptions report 0.
  if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
    address = static_cast<unsigned long>(record->ExceptionInformation[1]);
  }
  char module[MAX_PATH] = "?";
  HMODULE owner = nullptr;
  // The flags make the call look up a code address instead of a name and leave the module's
  // reference count alone, so there is nothing to free.
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCSTR>(record->ExceptionAddress), &owner)) {
    GetModuleFileNameA(owner, module, sizeof(module));
  }
  Result(g_watchedScenario, "no-crash", false,
         "exception 0x%08lx at %p in %s (data address 0x%08lx) in stage '%s'",
         static_cast<unsigned long>(record->ExceptionCode), record->ExceptionAddress, module,
         address, g_stage);
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), 4);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void StartWatchdog(const char* scenario, DWORD timeoutMs) {
  EnsurePrintLock();
  g_watchedScenario = scenario;
  g_watchTimeout = timeoutMs;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(ReportCrash);
  HANDLE thread = CreateThread(nullptr, 0, WatchdogMain, nullptr, 0, nullptr);
  if (thread != nullptr) CloseHandle(thread);
}

void Beat(const char* stage) {
  // The pointer is kept, not the text, so a stage name has to outlive the call, as a literal does.
  // It is set before the count moves, so a new count comes with its stage.
  g_stage = stage;
  InterlockedIncrement(&g_beatCount);
}

void Result(const char* scenario, const char* check, bool ok, const char* format, ...) {
  EnsurePrintLock();
  char detail[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(detail, sizeof(detail), format, args);
  va_end(args);
  if (!ok) InterlockedIncrement(&g_failures);
  // The detail is formatted in a local buffer first; the lock covers only the printing and keeps
  // lines from two threads apart.
  EnterCriticalSection(&g_printLock);
  std::printf("SOAK %s %s %s %s\n", scenario, check, ok ? "PASS" : "FAIL", detail);
  std::fflush(stdout);
  LeaveCriticalSection(&g_printLock);
}

int FailureCount() {
  return static_cast<int>(InterlockedCompareExchange(&g_failures, 0, 0));
}

void ResultDesktopBack(const char* scenario, const DisplayMode& desktop) {
  DisplayMode after = CurrentDisplayMode();
  Result(scenario, "desktop-after-quit", after == desktop, "desktop %s, expected %s",
         ModeText(after), ModeText(desktop));
}
