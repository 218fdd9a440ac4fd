/*
 * Gathers the soak's common services: flip counting, screen readings, result lines with a
 * watchdog, helper processes, message pumping and a source of random window messages. A patched
 * Flip entry feeds counters that callers compare before and after a run, while Beat feeds a
 * counter that the watchdog thread polls. A hang or crash goes through Result and then ends the
 * process. NextHostileMessage draws messages until one passes its own filters and
 * IsExcludedMessage, so that a stream of them tests the window without simply closing it.
 */
#include "soak/soak_support.h"

#include <ddraw.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/plugin_ids.h"

namespace {

using FlipMethod = HRESULT(WINAPI*)(IDirectDrawSurface*, IDirectDrawSurface*, DWORD);

// IDirectDrawSurface's methods in table order: QueryInterface, AddRef,
// Release, AddAttachedSurface, AddOverlayDirtyRect, Blt, BltBatch, BltFast,
// DeleteAttachedSurface, EnumAttachedSurfaces, EnumOverlayZOrders, Flip.
constexpr int kFlipSlot = 11;

// Null until the table is patched, which also makes it the mark that the counter is installed.
FlipMethod g_realFlip = nullptr;
volatile LONG g_flips = 0;
volatile LONG g_flipFailures = 0;
volatile LONG g_lastFlipFailure = 0;

// It has the signature and calling convention of the method it replaces, and hands the result back
// unchanged, so the code that flips notices no difference. Only calls that succeed count as frames
// on the screen.
HRESULT WINAPI CountingFlip(IDirectDrawSurface* self, IDirectDrawSurface* target, DWORD flags) {
  HRESULT hr = g_realFlip(self, target, flags);
  if (SUCCEEDED(hr)) {
    InterlockedIncrement(&g_flips);
  } else {
    InterlockedIncrement(&g_flipFailures);
    InterlockedExchange(&g_lastFlipFailure, hr);
  }
  return hr;
}

volatile LONG g_failures = 0;
CRITICAL_SECTION g_printLock;
bool g_printLockReady = false;

// The ready flag is an ordinary variable, so the first call has to be over before a second thread
// prints. StartWatchdog sees to that by calling it before it creates its thread.
void EnsurePrintLock() {
  if (!g_printLockReady) {
    InitializeCriticalSection(&g_printLock);
    g_printLockReady = true;
  }
}

const char* g_watchedScenario = "";
// The watchdog only asks whether this differs from the last value it saw, so wrapping round does
// no harm.
volatile LONG g_beatCount = 0;
const char* volatile g_stage = "start";
DWORD g_watchTimeout = 0;

DWORD WINAPI WatchdogMain(void*) {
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
    // With a timeout of 10000 ms the report comes on the first poll more than 10000 ms after the
    // last change was seen, so the 250 ms sleep can delay it by about that much.
    if (now - lastChange > g_watchTimeout) {
      Result(g_watchedScenario, "no-hang", false, "nothing returned for %lu ms in stage '%s'",
             static_cast<unsigned long>(g_watchTimeout), g_stage);
      std::fflush(stdout);
      // TerminateProcess skips exit handlers and the libraries' detach code, which a stuck thread
      // could block.
      TerminateProcess(GetCurrentProcess(), 3);
    }
  }
}

// A crash is a finding: it is reported as one and ends the run, instead of
// Wine's debugger starting and waiting.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  unsigned long address = 0;
  if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
    address = static_cast<unsigned long>(record->ExceptionInformation[1]);
  }
  // The name stays "?" when the faulting address lies in no loaded module, as after a jump through
  // a bad pointer.
  char module[MAX_PATH] = "?";
  HMODULE owner = nullptr;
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

bool InstallFlipCounter() {
  if (g_realFlip != nullptr) return true;
  IDirectDraw* directDraw = nullptr;
  if (FAILED(DirectDrawCreate(nullptr, &directDraw, nullptr)) || directDraw == nullptr) {
    return false;
  }
  bool installed = false;
  IDirectDrawSurface* surface = nullptr;
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  // A small plain surface in system memory needs no video memory and no mode change. It is never
  // flipped; it only gives access to the method table.
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  desc.dwWidth = 8;
  desc.dwHeight = 8;
  if (SUCCEEDED(directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL)) &&
      SUCCEEDED(directDraw->CreateSurface(&desc, &surface, nullptr)) && surface != nullptr) {
    // A COM object begins with the pointer to its method table, so reading the surface as a
    // pointer yields the table.
    void** table = *reinterpret_cast<void***>(surface);
    DWORD oldProtection = 0;
    // The table's page may be read-only, so it is made writable for the swap and then given its
    // old protection back.
    if (VirtualProtect(&table[kFlipSlot], sizeof(void*), PAGE_EXECUTE_READWRITE,
                       &oldProtection)) {
      g_realFlip = reinterpret_cast<FlipMethod>(table[kFlipSlot]);
      table[kFlipSlot] = reinterpret_cast<void*>(&CountingFlip);
      VirtualProtect(&table[kFlipSlot], sizeof(void*), oldProtection, &oldProtection);
      installed = true;
    }
    surface->Release();
  }
  directDraw->Release();
  return installed;
}

LONG FlipsDone() {
  // Exchanging 0 for 0 changes nothing and serves as an atomic read.
  return InterlockedCompareExchange(&g_flips, 0, 0);
}

LONG FlipFailures() {
  return InterlockedCompareExchange(&g_flipFailures, 0, 0);
}

HRESULT LastFlipFailure() {
  return InterlockedCompareExchange(&g_lastFlipFailure, 0, 0);
}

long LitPixelsOf(IDirectDrawSurface* surface) {
  if (surface == nullptr) return -1;
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  // DDLOCK_WAIT retries while the surface is busy drawing. A lock that still fails, for example on
  // a lost surface, gives -1, which callers can tell from 0 for a black picture.
  if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return -1;
  long lit = 0;
  DWORD bytes = desc.ddpfPixelFormat.dwRGBBitCount / 8;
  // A 640x480 surface gives 160 samples in each of 120 rows, so the result is at most 19200.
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

DisplayMode CurrentDisplayMode() {
  DEVMODEA devMode = {};
  devMode.dmSize = sizeof(devMode);
  DisplayMode mode;
  if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &devMode)) {
    mode.width = devMode.dmPelsWidth;
    mode.height = devMode.dmPelsHeight;
    mode.bits = devMode.dmBitsPerPel;
  }
  return mode;
}

const char* ModeText(const DisplayMode& mode) {
  static char texts[8][32];
  static int next = 0;
  // The index and the buffers are shared without a lock, so calls belong on one thread at a time.
  char* text = texts[next++ % 8];
  std::snprintf(text, 32, "%lux%lux%lu", mode.width, mode.height, mode.bits);
  return text;
}

void StartWatchdog(const char* scenario, DWORD timeoutMs) {
  EnsurePrintLock();
  g_watchedScenario = scenario;
  g_watchTimeout = timeoutMs;
  // The system's error boxes are turned off because they would wait for a click in an unattended
  // run.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(ReportCrash);
  HANDLE thread = CreateThread(nullptr, 0, WatchdogMain, nullptr, 0, nullptr);
  // Closing the handle does not stop the thread; it runs until the process ends.
  if (thread != nullptr) CloseHandle(thread);
}

void Beat(const char* stage) {
  g_stage = stage;
  InterlockedIncrement(&g_beatCount);
}

void Result(const char* scenario, const char* check, bool ok, const char* format, ...) {
  EnsurePrintLock();
  // Longer details are cut to 511 characters and the terminator.
  char detail[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(detail, sizeof(detail), format, args);
  va_end(args);
  if (!ok) InterlockedIncrement(&g_failures);
  EnterCriticalSection(&g_printLock);
  std::printf("SOAK %s %s %s %s\n", scenario, check, ok ? "PASS" : "FAIL", detail);
  std::fflush(stdout);
  LeaveCriticalSection(&g_printLock);
}

int FailureCount() {
  return static_cast<int>(InterlockedCompareExchange(&g_failures, 0, 0));
}

HANDLE StartProgram(const char* commandLine) {
  char line[1024];
  // CreateProcessA takes its command line as a writable buffer, hence the copy, which holds up to
  // 1023 characters.
  std::snprintf(line, sizeof(line), "%s", commandLine);
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

namespace {

// The menu commands of the plug-in window that open a dialog.
constexpr WORD kDialogCommands[] = {IDM_ABOUT, IDM_MODES, IDM_DRIVERS, IDM_DEVICES};

bool IsDialogCommand(WORD id) {
  for (WORD command : kDialogCommands) {
    if (id == command) return true;
  }
  return false;
}

// System commands that act at once; everything DefWindowProc would turn
// into a close, a menu or a mouse-driven move or size loop is left out.
// (Scroll bars are tracked with the mouse, and context help waits for a
// click.)
constexpr WPARAM kSystemCommands[] = {SC_SIZE,    SC_MOVE,       SC_MINIMIZE,   SC_MAXIMIZE,
                                      SC_RESTORE, SC_ARRANGE,    SC_NEXTWINDOW, SC_PREVWINDOW,
                                      SC_DEFAULT, SC_HOTKEY};

// Notifications without a pointer in wParam or lParam.
constexpr UINT kNotifications[] = {
    WM_NULL,          WM_MOVE,          WM_ACTIVATE,       WM_SETFOCUS,      WM_KILLFOCUS,
    WM_ENABLE,        WM_PAINT,         WM_ERASEBKGND,     WM_ACTIVATEAPP,   WM_CANCELMODE,
    WM_SETCURSOR,     WM_MOUSEACTIVATE, WM_CHILDACTIVATE,  WM_DISPLAYCHANGE, WM_NCPAINT,
    WM_NCACTIVATE,    WM_KEYDOWN,       WM_KEYUP,          WM_CHAR,          WM_DEADCHAR,
    WM_INITMENU,      WM_ENTERIDLE,     WM_MOUSEMOVE,      WM_LBUTTONDOWN,   WM_LBUTTONUP,
    WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,   WM_MBUTTONDOWN,    WM_MBUTTONUP,     WM_MOUSEWHEEL,
    WM_QUERYOPEN,     WM_PALETTECHANGED, WM_QUERYNEWPALETTE, WM_SYSCOLORCHANGE, WM_FONTCHANGE,
    WM_TIMECHANGE,    WM_NCHITTEST,     WM_NCMOUSEMOVE,    WM_CAPTURECHANGED, WM_ENTERSIZEMOVE,
    WM_EXITSIZEMOVE,  WM_GETDLGCODE,    WM_SIZE,           WM_ENTERMENULOOP, WM_EXITMENULOOP};

// Makes a message parameter of one of six kinds, from harmless to pointer-like: zero, a small
// number, a plausible heap address, a value at the top of the address space, the known pointer or
// a near miss, and plain random bits.
LPARAM JunkParameter(Random& random, LPARAM knownPointer) {
  switch (random.Below(6)) {
    case 0:
      return 0;
    case 1:
      return static_cast<LPARAM>(random.Below(16));
    // The mask clears the two lowest bits, so the results are multiples of 4 from 0x00010000 to
    // 0x4000fffc.
    case 2:
      // Addresses in the range where a 32-bit process keeps its heaps.
      return static_cast<LPARAM>(0x00010000u + (random.Next() & 0x7ffffffcu) % 0x40000000u);
    // These are the last 4096 values of 32 bits, which read as -4096 to -1 when signed.
    case 3:
      return static_cast<LPARAM>(0xfffff000u | random.Below(0x1000));
    case 4:
      // The offset is 0, 4 or 8, so the exact pointer turns up as well as addresses just past it.
      // Without a known pointer the value is random.
      return knownPointer != 0 ? knownPointer + static_cast<LPARAM>(random.Below(3) * 4)
                               : static_cast<LPARAM>(random.Next());
    default:
      return static_cast<LPARAM>(random.Next());
  }
}

}  // namespace

// Tells which messages must not be sent because they would end or hide the window, start a modal
// loop, or make the system itself follow a junk pointer. The rule below WM_USER is an allow list:
// a system message that is neither handled by a case here nor listed in kNotifications is
// excluded.
bool IsExcludedMessage(const HostileMessage& m) {
  switch (m.message) {
    case WM_CLOSE:
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_QUIT:
    case WM_SHOWWINDOW:  // SW_PARENTCLOSING hides the window for good
    // DispatchMessage can call a nonzero lParam of this message as a timer procedure, so junk
    // there would test the system's dispatching and not the window.
    case WM_TIMER:
      return true;
    case WM_KEYDOWN:
    case WM_KEYUP:
      // Escape closes the plug-in window; other keys may go through.
      return m.wParam == VK_ESCAPE;
    case WM_COMMAND:
      // A zero lParam marks a menu command. The same id with a nonzero lParam looks like a
      // control's notification and is still sent.
      return m.lParam == 0 && LOWORD(m.wParam) == IDM_EXIT;
    case WM_SYSCOMMAND: {
      // The system uses the low four bits of the command itself, so they are masked off to find
      // the family. SC_CLOSE, 0xf060, is in the range and not in the list, so it is excluded.
      // 0xf021 belongs to the SC_MINIMIZE family but is not an exact match, so it is excluded too.
      // 0x1234 lies outside the range and is sent.
      WPARAM family = m.wParam & 0xfff0;
      if (family < 0xf000 || family > 0xf1f0) return false;
      for (WPARAM command : kSystemCommands) {
        if (m.wParam == command) return false;
      }
      return true;
    }
    default:
      // Every other system message (below WM_USER) may carry a pointer that
      // the system itself follows; only the listed notifications are sent.
      if (m.message >= WM_USER) return false;
      for (UINT notification : kNotifications) {
        if (m.message == notification) return false;
      }
      return true;
  }
}

// Draws one message by weighted kind and starts over when it is unsuitable. 'knownPointer' is a
// value worth imitating, or 0 for none; 'withDialogs' lets a few dialog commands through;
// 'ownThread' says that the messages will be sent from the window's own thread, which rules out an
// exact detach.
HostileMessage NextHostileMessage(Random& random, LPARAM knownPointer, bool withDialogs,
                                  bool ownThread) {
  for (;;) {
    HostileMessage m = {};
    // Of the 100 values, 30 pick the plug-in's messages, 15 the range from WM_USER up, 15 menu
    // commands, 12 system commands, 10 sizes and 18 notifications. Rejected draws shift these
    // shares somewhat in what is returned.
    uint32_t kind = random.Below(100);
    if (kind < 30) {
      // The plug-in's own queries and context messages.
      static const UINT kOwn[] = {WM_D3D_IS_READY,     WM_D3D_GET_CONTEXT,   WM_D3D_GET_SURFACE,
                                  WM_D3D_RENDER,       WM_D3D_ATTACH,        WM_D3D_DETACH,
                                  WM_D3D_DRIVER_CHANGED, WM_D3D_MODE_CHANGED, WM_D3D_DEVICE_CHANGED};
      m.message = kOwn[random.Below(sizeof(kOwn) / sizeof(kOwn[0]))];
      m.wParam = static_cast<WPARAM>(JunkParameter(random, knownPointer));
      m.lParam = JunkParameter(random, knownPointer);
    } else if (kind < 45) {
      // This spans WM_USER to 0xffff, the private and registered messages.
      m.message = WM_USER + random.Below(0x10000 - WM_USER);
      m.wParam = static_cast<WPARAM>(JunkParameter(random, knownPointer));
      m.lParam = JunkParameter(random, knownPointer);
    } else if (kind < 60) {
      m.message = WM_COMMAND;
      // Half of the ids fall between IDM_EXIT - 1 and IDM_EXIT + 10, close to a known command; the
      // rest can be any 16-bit value.
      WORD id = random.Below(2) == 0 ? static_cast<WORD>(IDM_EXIT - 1 + random.Below(12))
                                     : static_cast<WORD>(random.Next());
      // A dialog command is dropped unless dialogs are allowed, and even then only one in eight is
      // kept, so that dialogs do not dominate the run. Dropping it draws a new kind as well, not
      // just a new id.
      if (IsDialogCommand(id) && (!withDialogs || random.Below(8) != 0)) continue;
      // Three times in four the high word is 0, as in a real menu command, and lParam likewise;
      // the remaining draws carry junk.
      m.wParam = MAKEWPARAM(id, random.Below(4) == 0 ? random.Next() : 0);
      m.lParam = random.Below(4) == 0 ? JunkParameter(random, knownPointer) : 0;
    } else if (kind < 72) {
      m.message = WM_SYSCOMMAND;
      // The random half may hit a closing or menu command, which the check at the end of the loop
      // filters out.
      m.wParam = random.Below(2) == 0
                     ? kSystemCommands[random.Below(sizeof(kSystemCommands) / sizeof(WPARAM))]
                     : static_cast<WPARAM>(random.Next());
      m.lParam = JunkParameter(random, knownPointer);
    } else if (kind < 82) {
      m.message = WM_SIZE;
      // Values 0 to 4 are the defined SIZE_ codes; the other half are random. The width and height
      // packed in lParam are random in both cases.
      m.wParam = random.Below(2) == 0 ? random.Below(5) : random.Next();
      m.lParam = static_cast<LPARAM>(random.Next());
    } else {
      m.message = kNotifications[random.Below(sizeof(kNotifications) / sizeof(UINT))];
      m.wParam = static_cast<WPARAM>(JunkParameter(random, knownPointer));
      m.lParam = JunkParameter(random, knownPointer);
    }
    // On the window's own thread the context's own pointer in a detach is
    // what the context itself sends when it goes: a true detach, not junk
    // (near misses stay in). From another thread or process it is an
    // attack, and stays in.
    if (ownThread && m.message == WM_D3D_DETACH && knownPointer != 0 &&
        m.lParam == knownPointer) {
      continue;
    }
    // The final check applies to all kinds, so an Escape key among the notifications or an
    // IDM_EXIT among the commands leads to another draw.
    if (!IsExcludedMessage(m)) return m;
  }
}

// The view is made once per process and kept in a static. After that 'create' only decides whether
// the counts are zeroed again, and the opening side never clears what it has mapped.
IntruderReport* MapIntruderReport(bool create) {
  static const char kName[] = "ZarnSoakIntruderReport";
  static IntruderReport* mapped = nullptr;
  if (mapped != nullptr) {
    if (create) ZeroMemory(mapped, sizeof(*mapped));
    return mapped;
  }
  HANDLE mapping = create ? CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                               sizeof(IntruderReport), kName)
                          : OpenFileMappingA(FILE_MAP_WRITE, FALSE, kName);
  if (mapping == nullptr) return nullptr;
  // The handle stays open for the life of the process, and with it the
  // mapping.
  mapped = static_cast<IntruderReport*>(
      MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(IntruderReport)));
  if (mapped != nullptr && create) ZeroMemory(mapped, sizeof(*mapped));
  return mapped;
}

void ResultDesktopBack(const char* scenario, const DisplayMode& desktop) {
  // The mode is read at the time of the call, so this belongs after the quit, with 'desktop' taken
  // before the init.
  DisplayMode after = CurrentDisplayMode();
  Result(scenario, "desktop-after-quit", after == desktop, "desktop %s, expected %s",
         ModeText(after), ModeText(desktop));
}

// Empties the calling thread's queue and returns how many WM_QUIT messages it met in this call.
// They are counted and not dispatched, since they belong to no window, and the loop goes on with
// whatever is still queued.
int PumpMessages() {
  int quits = 0;
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      ++quits;
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return quits;
}
