// Runs a program that starts the plug-in (the stand-alone player) and does
// from outside what a user does, for scripts/compat: it answers every
// message box the program shows and reports its text, waits until the
// plug-in draws, picks another driver in the Drivers dialog or another
// display mode in the Modes dialog (both opened from the Drivers menu),
// presses Escape, and reads the display mode before, during and after the
// run.
//
// Its lines on stdout, one per step:
//   BEFORE WxH B          the display's size and depth before the program starts
//   MESSAGE caption: text a message box of the program, answered with OK
//   STARTED WxH           the plug-in window is up and ready; the display's size
//   WINDOW l,t,r,b        then, with --monitors, the plug-in window's rectangle
//   CHANGED WxH           after OK in the Modes dialog, the display has the new size
//   MONITOR name l,t,r,b  with --monitors, a monitor Windows knows, by device
//                         name, and its rectangle
//   DRIVERS a; b; ...     the entries the Drivers dialog lists
//   DRIVEN WxH name l,t,r,b window l,t,r,b
//                         after OK in the Drivers dialog (once per --driver, in
//                         order), the plug-in is ready again:
//                         the display's size, the named monitor's rectangle and the
//                         plug-in window's rectangle
//   WINDOWED WxH l,t,r,b  with --windowed, after the menu command that Alt+Enter
//                         gives, the plug-in draws in a window: the display's
//                         size and the window's client area on the screen
//   MOVED name l,t,r,b    with --move-to MONITOR, the window placed inside that
//                         monitor and ready there: its client area on the screen
//   ENDED code            the program has ended with this exit code
//   AFTER WxH             the display's size once the program has ended
//   FAIL what             a step that did not happen in its time
// After STARTED, CHANGED, DRIVEN, WINDOWED and MOVED it reads one line from stdin before it goes on,
// so that the script can look at the X screen meanwhile. Every wait is
// bounded. Exit status 0 when every step happened, 1 after a FAIL, 2 for bad
// arguments.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ui/plugin_window.h"
#include "ui/resource.h"

namespace {

// A message box keeps its text in this static control.
constexpr int kMessageBoxText = 0xFFFF;

constexpr DWORD kStartMs = 60000;   // start-up, under a loaded machine
constexpr DWORD kChangeMs = 20000;  // the dialog, the mode switch, the rebuild
constexpr DWORD kEndMs = 60000;     // the run's end after Escape, or of itself
constexpr DWORD kModeBackMs = 20000;
constexpr DWORD kPollMs = 50;
constexpr DWORD kSendMs = 2000;

struct Mode {
  LONG width = 0, height = 0;
  bool operator==(const Mode& other) const {
    return width == other.width && height == other.height;
  }
};

// The display's size as the desktop window has it. Wine keeps the mode
// that EnumDisplaySettings and GetDeviceCaps answer per process, so in
// another process than the one that switched they go on telling the old
// mode; the desktop window is resized for every process.
Mode CurrentMode() {
  RECT rect = {};
  GetWindowRect(GetDesktopWindow(), &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

std::string Text(const Mode& mode) {
  return std::to_string(mode.width) + "x" + std::to_string(mode.height);
}

// The desktop's depth at start, before any switch.
int DesktopBits() {
  HDC screen = GetDC(nullptr);
  const int bits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  return bits;
}

void Line(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Waits for the script's line; a closed stdin lets the run go on.
void AwaitGo() {
  char line[64];
  if (std::fgets(line, sizeof(line), stdin) == nullptr) return;
}

struct Program {
  HANDLE process = nullptr;
  DWORD id = 0;
  std::set<HWND> answered;
};

struct Found {
  DWORD processId;
  HWND owner;  // null: any
  HWND window;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM param) {
  auto* found = reinterpret_cast<Found*>(param);
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  char className[16] = {};
  GetClassNameA(window, className, sizeof(className));
  if (processId == found->processId && std::strcmp(className, "#32770") == 0 &&
      IsWindowVisible(window) &&
      (found->owner == nullptr || GetWindow(window, GW_OWNER) == found->owner)) {
    found->window = window;
    return FALSE;
  }
  return TRUE;
}

HWND VisibleDialog(DWORD processId, HWND owner) {
  Found found = {processId, owner, nullptr};
  EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&found));
  return found.window;
}

std::string WindowText(HWND window) {
  char text[512] = {};
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, kSendMs, &copied)) {
    return "";
  }
  std::string line(text);
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  std::string squeezed;
  for (char c : line) {
    if (c == ' ' && !squeezed.empty() && squeezed.back() == ' ') continue;
    squeezed += c;
  }
  return squeezed;
}

// A message box of the program that is not a dialog of the plug-in window
// (the change dialogs are) is reported once and answered with OK, so that
// the program goes on without a person.
void AnswerMessageBoxes(Program* program, HWND pluginWindow) {
  for (int i = 0; i < 4; ++i) {
    HWND box = VisibleDialog(program->id, nullptr);
    if (box == nullptr) return;
    if (pluginWindow != nullptr && GetWindow(box, GW_OWNER) == pluginWindow &&
        GetDlgItem(box, kMessageBoxText) == nullptr) {
      return;  // a change dialog, which the mode step answers
    }
    if (program->answered.insert(box).second) {
      char caption[128] = {};
      GetWindowTextA(box, caption, sizeof(caption));
      HWND text = GetDlgItem(box, kMessageBoxText);
      Line(std::string("MESSAGE ") + caption + ": " + (text != nullptr ? WindowText(text) : ""));
    }
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    // The box goes once its thread has handled the command.
    WaitForSingleObject(program->process, kPollMs);
  }
}

bool Ended(const Program& program) {
  return WaitForSingleObject(program.process, 0) == WAIT_OBJECT_0;
}

HWND ReadyPluginWindow() {
  HWND window = FindWindowA(kPluginWindowClass, kPluginWindowTitle);
  if (window == nullptr) return nullptr;
  DWORD_PTR ready = 0;
  if (!SendMessageTimeoutA(window, WM_D3D_IS_READY, 0, 0, SMTO_ABORTIFHUNG, kSendMs, &ready) ||
      ready != 1) {
    return nullptr;
  }
  return window;
}

// Polls 'done' until it answers true, the program ends or 'ms' pass,
// answering message boxes meanwhile. True when 'done' answered true.
template <class Done>
bool WaitFor(Program* program, HWND pluginWindow, DWORD ms, Done done) {
  const DWORD start = GetTickCount();
  for (;;) {
    AnswerMessageBoxes(program, pluginWindow);
    if (done()) return true;
    if (Ended(*program) || GetTickCount() - start >= ms) return false;
    WaitForSingleObject(program->process, kPollMs);
  }
}

bool MenuOpen() {
  HWND popup = FindWindowA("#32768", nullptr);
  return popup != nullptr && IsWindowVisible(popup);
}

// Opens the Modes dialog from the plug-in window's Drivers menu as the
// keyboard does (Alt+D opens the menu, M picks "&Modes.."), picks 'wanted'
// at 'bits' and presses OK.
bool ChangeMode(Program* program, HWND pluginWindow, const Mode& wanted, int bits) {
  PostMessageA(pluginWindow, WM_SYSCOMMAND, SC_KEYMENU, 'd');
  if (!WaitFor(program, pluginWindow, kChangeMs, MenuOpen)) {
    Line("FAIL the Drivers menu did not open");
    return false;
  }
  // The menu's loop takes the key from the window's queue.
  PostMessageA(pluginWindow, WM_CHAR, 'm', 0);
  HWND dialog = nullptr;
  if (!WaitFor(program, pluginWindow, kChangeMs, [&] {
        dialog = VisibleDialog(program->id, pluginWindow);
        return dialog != nullptr && GetDlgItem(dialog, IDC_MODE_COMBO) != nullptr;
      })) {
    Line("FAIL the Modes dialog did not open");
    return false;
  }
  HWND combo = GetDlgItem(dialog, IDC_MODE_COMBO);
  // The dialog lists a mode as "%4d x %4d x %4d".
  char entry[64];
  std::snprintf(entry, sizeof(entry), "%4ld x %4ld x %4d", wanted.width, wanted.height, bits);
  DWORD_PTR index = static_cast<DWORD_PTR>(CB_ERR);
  SendMessageTimeoutA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                      reinterpret_cast<LPARAM>(entry), SMTO_ABORTIFHUNG, kSendMs, &index);
  if (static_cast<LRESULT>(index) == CB_ERR) {
    Line(std::string("FAIL the Modes dialog does not list \"") + entry + "\"");
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    return false;
  }
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(combo, CB_SETCURSEL, index, 0, SMTO_ABORTIFHUNG, kSendMs, &ignored);
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_MODE_COMBO, CBN_SELENDOK),
               reinterpret_cast<LPARAM>(combo));
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  if (!WaitFor(program, pluginWindow, kChangeMs, [&] {
        return !IsWindow(dialog) && CurrentMode() == wanted && ReadyPluginWindow() != nullptr;
      })) {
    Line("FAIL after OK the display is " + Text(CurrentMode()) + ", not " + Text(wanted));
    return false;
  }
  return true;
}

std::string Text(const RECT& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
         std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}

struct Monitors {
  std::string wanted;  // empty: every monitor is reported
  bool found = false;
  RECT rect = {};
  bool primary = false;
};

BOOL CALLBACK ReadMonitor(HMONITOR monitor, HDC, RECT*, LPARAM param) {
  auto* monitors = reinterpret_cast<Monitors*>(param);
  MONITORINFOEXA info = {};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoA(monitor, &info)) return TRUE;
  if (monitors->wanted.empty()) {
    Line(std::string("MONITOR ") + info.szDevice + " " + Text(info.rcMonitor));
  } else if (monitors->wanted == info.szDevice) {
    monitors->found = true;
    monitors->rect = info.rcMonitor;
    monitors->primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  }
  return TRUE;
}

void ReportMonitors() {
  Monitors monitors;
  EnumDisplayMonitors(nullptr, nullptr, ReadMonitor, reinterpret_cast<LPARAM>(&monitors));
}

bool FindMonitor(const std::string& device, RECT* rect, bool* primary) {
  Monitors monitors;
  monitors.wanted = device;
  EnumDisplayMonitors(nullptr, nullptr, ReadMonitor, reinterpret_cast<LPARAM>(&monitors));
  *rect = monitors.rect;
  *primary = monitors.primary;
  return monitors.found;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Asked in UTF-16: Wine hands a list entry asked for in ANSI from another
// process back in UTF-16 still (only its first letter reads).
std::string ComboEntry(HWND combo, int index) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(combo, CB_GETLBTEXTLEN, index, 0, SMTO_ABORTIFHUNG, kSendMs, &length) ||
      static_cast<LRESULT>(length) == CB_ERR || length > 255) {
    return "";
  }
  wchar_t text[256] = {};
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text),
                      SMTO_ABORTIFHUNG, kSendMs, &ignored);
  char narrow[512] = {};
  WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof(narrow), nullptr, nullptr);
  return narrow;
}

// Opens the Drivers dialog from the plug-in window's Drivers menu as the
// keyboard does (Alt+D opens the menu, D picks "&Drivers.."), reports its
// list, picks the entry that begins with 'wanted' (a monitor's device
// name; the primary display driver's entry for the primary monitor) and
// presses OK; true once the plug-in is ready again.
bool ChangeDriver(Program* program, HWND pluginWindow, const std::string& wanted, bool primary) {
  PostMessageA(pluginWindow, WM_SYSCOMMAND, SC_KEYMENU, 'd');
  if (!WaitFor(program, pluginWindow, kChangeMs, MenuOpen)) {
    Line("FAIL the Drivers menu did not open");
    return false;
  }
  PostMessageA(pluginWindow, WM_CHAR, 'd', 0);
  HWND dialog = nullptr;
  if (!WaitFor(program, pluginWindow, kChangeMs, [&] {
        dialog = VisibleDialog(program->id, pluginWindow);
        return dialog != nullptr && GetDlgItem(dialog, IDC_DRIVER_COMBO) != nullptr;
      })) {
    Line("FAIL the Drivers dialog did not open");
    return false;
  }
  HWND combo = GetDlgItem(dialog, IDC_DRIVER_COMBO);
  DWORD_PTR count = 0;
  SendMessageTimeoutA(combo, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, kSendMs, &count);
  std::string list;
  int index = -1;
  for (int i = 0; i < static_cast<int>(count) && i < 16; ++i) {
    const std::string entry = ComboEntry(combo, i);
    list += (list.empty() ? "" : "; ") + entry;
    const bool match =
        primary ? EndsWith(entry, "(Primary)") : entry.compare(0, wanted.size(), wanted) == 0;
    if (index < 0 && match) index = i;
  }
  Line("DRIVERS " + list);
  if (index < 0) {
    Line("FAIL the Drivers dialog lists no entry for " + wanted);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    return false;
  }
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(combo, CB_SETCURSEL, index, 0, SMTO_ABORTIFHUNG, kSendMs, &ignored);
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_DRIVER_COMBO, CBN_SELENDOK),
               reinterpret_cast<LPARAM>(combo));
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  if (!WaitFor(program, pluginWindow, kChangeMs,
               [&] { return !IsWindow(dialog) && ReadyPluginWindow() != nullptr; })) {
    Line("FAIL after OK in the Drivers dialog the plug-in was not ready again");
    return false;
  }
  return true;
}

// Under Wine the window of an exclusive mode loses its caption and sizing
// frame; a window the user can move and resize has both.
bool Framed(HWND window) {
  const LONG style = GetWindowLongA(window, GWL_STYLE);
  return (style & WS_CAPTION) == WS_CAPTION && (style & WS_THICKFRAME) != 0;
}

// The window's client area in screen coordinates.
RECT ClientOnScreen(HWND window) {
  RECT client = {};
  GetClientRect(window, &client);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  OffsetRect(&client, origin.x, origin.y);
  return client;
}

// The menu command that Alt+Enter gives; the plug-in must then draw in a
// window.
bool ToWindow(Program* program, HWND pluginWindow) {
  PostMessageA(pluginWindow, WM_COMMAND, IDM_WINDOWED, 0);
  if (!WaitFor(program, pluginWindow, kChangeMs,
               [&] { return Framed(pluginWindow) && ReadyPluginWindow() == pluginWindow; })) {
    Line("FAIL no window within " + std::to_string(kChangeMs / 1000) + " s of the menu command");
    return false;
  }
  return true;
}

// Moves the window inside the monitor, 40 pixels in from its top-left
// corner, as a user drags it there, and waits until it is ready again.
bool MoveOnto(Program* program, HWND pluginWindow, const std::string& monitorName) {
  RECT monitor = {};
  bool primary = false;
  if (!FindMonitor(monitorName, &monitor, &primary)) {
    Line("FAIL no monitor is named " + monitorName);
    return false;
  }
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(pluginWindow, WM_ENTERSIZEMOVE, 0, 0, SMTO_ABORTIFHUNG, kSendMs, &ignored);
  SetWindowPos(pluginWindow, nullptr, monitor.left + 40, monitor.top + 40, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageTimeoutA(pluginWindow, WM_EXITSIZEMOVE, 0, 0, SMTO_ABORTIFHUNG, kSendMs, &ignored);
  if (!WaitFor(program, pluginWindow, kChangeMs, [&] {
        RECT placed = {};
        GetWindowRect(pluginWindow, &placed);
        return ReadyPluginWindow() == pluginWindow && placed.left == monitor.left + 40 &&
               placed.top == monitor.top + 40;
      })) {
    Line("FAIL the window was not ready after the move");
    return false;
  }
  return true;
}

bool ParseMode(const char* text, Mode* mode, int* bits) {
  long width = 0, height = 0;
  if (std::sscanf(text, "%ldx%ldx%d", &width, &height, bits) != 3) return false;
  *mode = {width, height};
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: zarn_compat_probe [--change WxHxB | --driver MONITOR...] [--monitors] "
               "[--windowed [--move-to MONITOR]] [--escape] --log FILE -- PROGRAM "
               "[ARGS...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Mode change;
  int changeBits = 0;
  bool escape = false;
  bool monitors = false;  // report the monitors and the window's place
  bool windowed = false;  // the menu command to a window once the other steps are done
  std::string moveTo;     // then the window moved onto this monitor
  std::string log, command;
  std::vector<std::string> drivers;  // monitors whose drivers are picked in turn
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--change" && i + 1 < argc) {
      if (!ParseMode(argv[++i], &change, &changeBits)) return Usage();
    } else if (arg == "--driver" && i + 1 < argc) {
      drivers.push_back(argv[++i]);
      monitors = true;
    } else if (arg == "--monitors") {
      monitors = true;
    } else if (arg == "--windowed") {
      windowed = true;
    } else if (arg == "--move-to" && i + 1 < argc) {
      moveTo = argv[++i];
      windowed = true;
      monitors = true;
    } else if (arg == "--escape") {
      escape = true;
    } else if (arg == "--log" && i + 1 < argc) {
      log = argv[++i];
    } else if (arg == "--") {
      ++i;
      break;
    } else {
      return Usage();
    }
  }
  if (i >= argc || log.empty()) return Usage();
  for (; i < argc; ++i) {
    if (!command.empty()) command += ' ';
    command += std::string("\"") + argv[i] + "\"";
  }

  const Mode before = CurrentMode();
  Line("BEFORE " + Text(before) + " " + std::to_string(DesktopBits()));
  if (monitors) ReportMonitors();
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE output = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "zarn_compat_probe: cannot write %s\n", log.c_str());
    return 2;
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION info = {};
  std::string line = command;
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &info)) {
    std::fprintf(stderr, "zarn_compat_probe: cannot start %s (error %lu)\n", command.c_str(),
                 GetLastError());
    return 2;
  }
  CloseHandle(output);
  CloseHandle(info.hThread);
  Program program;
  program.process = info.hProcess;
  program.id = info.dwProcessId;

  bool ok = true;
  HWND window = nullptr;
  if (WaitFor(&program, nullptr, kStartMs, [&] { return (window = ReadyPluginWindow()) != nullptr; })) {
    Line("STARTED " + Text(CurrentMode()));
    if (monitors) {
      RECT placed = {};
      GetWindowRect(window, &placed);
      Line("WINDOW " + Text(placed));
    }
    AwaitGo();
    if (change.width != 0) {
      if (ChangeMode(&program, window, change, changeBits)) {
        Line("CHANGED " + Text(CurrentMode()));
        AwaitGo();
      } else {
        ok = false;
      }
    }
    for (const std::string& driver : drivers) {
      if (!ok) break;
      RECT monitor = {}, placed = {};
      bool primary = false;
      if (!FindMonitor(driver, &monitor, &primary)) {
        Line("FAIL no monitor is named " + driver);
        ok = false;
      } else if (!ChangeDriver(&program, window, driver, primary)) {
        ok = false;
      } else {
        GetWindowRect(window, &placed);
        Line("DRIVEN " + Text(CurrentMode()) + " " + driver + " " + Text(monitor) + " window " +
             Text(placed));
        AwaitGo();
      }
    }
    if (ok && windowed) {
      if (ToWindow(&program, window)) {
        Line("WINDOWED " + Text(CurrentMode()) + " " + Text(ClientOnScreen(window)));
        AwaitGo();
        if (!moveTo.empty()) {
          if (MoveOnto(&program, window, moveTo)) {
            Line("MOVED " + moveTo + " " + Text(ClientOnScreen(window)));
            AwaitGo();
          } else {
            ok = false;
          }
        }
      } else {
        ok = false;
      }
    }
    if (escape && IsWindow(window)) {
      PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
      PostMessageA(window, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    }
  } else if (!Ended(program)) {
    Line("FAIL the plug-in was not drawing after " + std::to_string(kStartMs / 1000) + " s");
    ok = false;
  }
  if (!WaitFor(&program, window, kEndMs, [] { return false; }) && !Ended(program)) {
    Line("FAIL the program did not end within " + std::to_string(kEndMs / 1000) + " s");
    TerminateProcess(program.process, 99);
    WaitForSingleObject(program.process, kSendMs);
    ok = false;
  }
  DWORD code = 0;
  GetExitCodeProcess(program.process, &code);
  Line("ENDED " + std::to_string(code));
  CloseHandle(program.process);

  // The mode comes back from the program's teardown, asynchronously on some
  // X servers (a RandR switch takes seconds).
  const DWORD start = GetTickCount();
  while (!(CurrentMode() == before) && GetTickCount() - start < kModeBackMs) Sleep(kPollMs);
  Line("AFTER " + Text(CurrentMode()));
  return ok ? 0 : 1;
}
