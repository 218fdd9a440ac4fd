#pragma once

// What reaches the screen, seen from inside the process: a count of the
// frames presented, the lit pixels of a surface, and the display mode as
// the system reports it.

#include <windows.h>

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
