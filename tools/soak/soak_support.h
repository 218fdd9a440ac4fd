#pragma once

// What the soak programs share: a process-wide count of presented frames,
// the display mode, process memory, a watchdog that ends a hung run, the
// result lines that scripts/soak gathers into its table, and the generator
// of hostile window messages.

#include <windows.h>

#include <cstdint>

#include "host/clock.h"
#include "host/memory.h"
#include "host/plugin_library.h"

// Counts every successful IDirectDrawSurface::Flip made in this process,
// whoever makes it (the plug-in or the reference library). All surfaces of
// one interface version share DirectDraw's method table, so one entry of
// it, patched once, sees every flip. False if the table could not be found.
bool InstallFlipCounter();
LONG FlipsDone();
LONG FlipFailures();
HRESULT LastFlipFailure();

struct DisplayMode {
  DWORD width = 0;
  DWORD height = 0;
  DWORD bits = 0;
  bool operator==(const DisplayMode& other) const {
    return width == other.width && height == other.height && bits == other.bits;
  }
};
DisplayMode CurrentDisplayMode();
// "640x480x16"; the text lives until the next few calls.
const char* ModeText(const DisplayMode& mode);

// Ends the process (exit code 3, a FAIL line naming the stage) when no Beat
// came for timeoutMs: a render call or message that never returns is a
// finding, not a reason to wait for ever. A crash ends it as well (exit
// code 4, a FAIL line with the exception and where it happened).
void StartWatchdog(const char* scenario, DWORD timeoutMs);
void Beat(const char* stage);

// One result line: "SOAK <scenario> <check> PASS|FAIL <detail>".
void Result(const char* scenario, const char* check, bool ok, const char* format, ...);
int FailureCount();
// The "desktop-after-quit" line: the display is back in 'desktop'.
void ResultDesktopBack(const char* scenario, const DisplayMode& desktop);

// Dispatches every queued message of this thread, as the player's loop
// would between renders; returns how many WM_QUIT it took off the queue.
int PumpMessages();

// Runs another program (its command line) and returns its process handle,
// or null.
HANDLE StartProgram(const char* commandLine);

// A small, seeded generator: every run sends the same messages.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed != 0 ? seed : 0x9e3779b9u) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  uint32_t Below(uint32_t bound) { return Next() % bound; }

 private:
  uint32_t state_;
};

struct HostileMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// What the hostile senders must leave out, because it ends the plug-in as
// designed (close, destroy, Escape, Exit) or starts a modal loop that only
// a person ends (menus, moving and sizing by mouse): those are not attacks
// but ordinary use, tried elsewhere.
bool IsExcludedMessage(const HostileMessage& m);

// The next random message for the plug-in window: its own message ids
// (2024-2026, 3024-3028) and any other private id with junk parameters
// (junk pointers, small numbers, and 'knownPointer', a pointer the window
// once handed out), menu commands with random ids, system commands, size
// types, and the system notifications that carry no pointer.
// 'withDialogs' lets the menu commands that open a dialog through.
HostileMessage NextHostileMessage(Random& random, LPARAM knownPointer, bool withDialogs);
