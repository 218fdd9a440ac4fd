/*
 * Reads screen pixels through GDI and judges them by colour, and polls for state that other
 * threads show. GrabScreen copies a rectangle into a ScreenShot, whose rows run from the top so
 * that At can index them by screen coordinates. FramePixelsOutside then counts strongly coloured
 * pixels in it, while WaitUntil repeats such a check until it holds or time runs out. A grab that
 * fails leaves the pixels empty, and Save writes nothing for it.
 */
#include "screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/build_path.h"

void ScreenShot::Save(const std::string& name) const {
  if (pixels.empty()) return;
  const std::string path = BuildPath("e2e_" + name + ".ppm");
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fprintf(file, "P6\n%d %d\n255\n", width(), height());
  for (COLORREF p : pixels) {
    // PPM wants red first, and the pixels hold red in bits 16 to 23.
    std::fputc((p >> 16) & 0xFF, file);
    std::fputc((p >> 8) & 0xFF, file);
    std::fputc(p & 0xFF, file);
  }
  std::fclose(file);
}

ScreenShot GrabScreen(const RECT& rect) {
  ScreenShot shot;
  shot.rect = rect;
  const int width = shot.width(), height = shot.height();
  if (width <= 0 || height <= 0) return shot;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height makes the bitmap top-down, the row order At expects; a positive one would
  // turn the picture upside down.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    if (BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY)) {
      const auto* words = static_cast<const DWORD*>(bits);
      shot.pixels.assign(words, words + width * height);
      // The fourth byte of a 32-bit pixel carries no colour, so it is cleared to keep values in
      // the form 0xRRGGBB.
      for (COLORREF& p : shot.pixels) p &= 0xFFFFFF;
    }
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return shot;
}

namespace {

bool OfTheFrame(COLORREF pixel) {
  // These macros take red from the low byte, so r and b are swapped for 0xRRGGBB pixels. The
  // spread between largest and smallest is the same either way: 0x000099 gives 153 and counts,
  // 0xC0C0C0 gives 0 and does not.
  const int r = GetRValue(pixel), g = GetGValue(pixel), b = GetBValue(pixel);
  return std::max({r, g, b}) - std::min({r, g, b}) > 40;
}

}  // namespace

int FramePixelsOutside(const ScreenShot& shot, const RECT& excluded) {
  int count = 0;
  for (int y = shot.rect.top; y < shot.rect.bottom; ++y) {
    for (int x = shot.rect.left; x < shot.rect.right; ++x) {
      POINT point = {x, y};
      // The right and bottom edges of excluded lie outside it, and an empty rectangle excludes
      // nothing.
      if (!PtInRect(&excluded, point) && OfTheFrame(shot.At(x, y))) ++count;
    }
  }
  return count;
}

RECT ClientOnScreen(HWND window) {
  RECT client = {0, 0, 0, 0};
  GetClientRect(window, &client);
  POINT topLeft = {client.left, client.top}, bottomRight = {client.right, client.bottom};
  ClientToScreen(window, &topLeft);
  ClientToScreen(window, &bottomRight);
  return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// Asks done at least once, even with a time-out of 0. The unsigned difference stays right when the
// tick count wraps to zero.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (done()) return true;
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(50);
  }
}

namespace {

BOOL CALLBACK FindDialog(HWND window, LPARAM param) {
  char className[16] = {};
  GetClassNameA(window, className, sizeof(className));
  // "#32770" is the window class of system dialogs, message boxes included. Returning FALSE ends
  // the enumeration, so the first match is kept.
  if (std::strcmp(className, "#32770") == 0 && IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND VisibleDialogOf(DWORD threadId) {
  HWND found = nullptr;
  EnumThreadWindows(threadId, FindDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}
