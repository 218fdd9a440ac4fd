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

struct IDirectDrawSurface;
// Counts the lit pixels of 'surface', sampled every fourth pixel of every
// fourth row; -1 when it is null or cannot be locked.
long LitPixelsOf(IDirectDrawSurface* surface);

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

// What the intruder did to the plug-in window, for the soak to check: it is
// shared between the two processes through a named file mapping that the
// soak makes before it starts the intruder.
struct IntruderReport {
  LONG asked;           // messages it was asked to post
  LONG posted;          // messages it put in the queue (PostMessage took them)
  LONG userDataWrites;  // SetWindowLongPtr(GWLP_USERDATA) calls that took
  LONG detaches;        // WM_D3D_DETACH put in the queue with a WM_D3D_GET_CONTEXT
                        // answer (not counted in 'posted')
  LONG contextAnswers;  // nonzero answers to WM_D3D_GET_CONTEXT
};
// The report, mapped into this process (zeroed by the soak's side), or null.
// 'create' is the soak's side; the intruder opens what the soak made.
IntruderReport* MapIntruderReport(bool create);

struct HostileMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// What the hostile senders must leave out, because it ends the plug-in as
// designed (close, destroy, Escape, Exit) or starts a modal loop that only
// a person ends (the system commands that open a menu or move and size by
// mouse): those are not attacks but ordinary use, tried elsewhere.
// WM_ENTERMENULOOP and WM_EXITMENULOOP stay in: they are notifications and
// start no loop.
bool IsExcludedMessage(const HostileMessage& m);

// The next random message for the plug-in window: its own message ids
// (WM_D3D_IS_READY ... WM_D3D_RENDER, WM_D3D_ATTACH ... WM_D3D_DEVICE_CHANGED)
// and any other private id with junk parameters (junk pointers, small
// numbers, and 'knownPointer', a pointer the window once handed out), menu
// commands with random ids, system commands, size types, and the system
// notifications that carry no pointer. 'withDialogs' lets the menu commands
// that open a dialog through; 'ownThread' (a sender on the window's own
// thread) leaves out the detach that names 'knownPointer'.
HostileMessage NextHostileMessage(Random& random, LPARAM knownPointer, bool withDialogs,
                                  bool ownThread);
