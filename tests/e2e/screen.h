#pragma once

// What is on the screen, read back with GDI, and waits on what the player's
// thread shows.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// The screen's pixels inside 'rect' (screen coordinates), row by row from
// the top, as 0xRRGGBB; empty when the screen cannot be read.
struct ScreenShot {
  RECT rect = {0, 0, 0, 0};
  std::vector<COLORREF> pixels;
  int width() const { return rect.right - rect.left; }
  int height() const { return rect.bottom - rect.top; }
  COLORREF At(int x, int y) const { return pixels[(y - rect.top) * width() + (x - rect.left)]; }
  // A picture of the shot under ZARN_BUILD_DIR, for looking at a failure.
  void Save(const std::string& name) const;
};
ScreenShot GrabScreen(const RECT& rect);

// Pixels of the shot outside 'excluded' in the colours of the ribbon's
// frame, which are far from grey; the Wait screen, dialogs and menus are
// black, white and greys.
int FramePixelsOutside(const ScreenShot& shot, const RECT& excluded);

// The window's client area in screen coordinates.
RECT ClientOnScreen(HWND window);

// Polls 'done' until it answers true or 'timeoutMs' have passed; the
// screen and other threads' windows have no event to wait on.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);

// The first visible dialog (a message box included) of the thread, or null.
HWND VisibleDialogOf(DWORD threadId);
