/*
 * Observes the screen from inside the process by counting flips, sampling a surface's pixels and
 * asking the system for the display mode. InstallFlipCounter makes a throwaway surface to reach
 * the method table and puts CountingFlip in the Flip entry; from then on the interlocked counters
 * grow on whichever thread flips. Callers read FlipsDone before and after a stretch of work and
 * use the difference.
 */
#include "soak/soak_screen.h"

#include <ddraw.h>

#include <cstdio>

namespace {

using FlipMethod = HRESULT(WINAPI*)(IDirectDrawSurface*, IDirectDrawSurface*, DWORD);

// IDirectDrawSurface's methods in table order: QueryInterface, AddRef,
// Release, AddAttachedSurface, AddOverlayDirtyRect, Blt, BltBatch, BltFast,
// DeleteAttachedSurface, EnumAttachedSurfaces, EnumOverlayZOrders, Flip.
constexpr int kFlipSlot = 11;

FlipMethod g_realFlip = nullptr;
volatile LONG g_flips = 0;
volatile LONG g_flipFailures = 0;
volatile LONG g_lastFlipFailure = 0;

HRESULT WINAPI CountingFlip(IDirectDrawSurface* self, IDirectDrawSurface* target, DWORD flags) {
  HRESULT hr = g_realFlip(self, target, flags);
  if (SUCCEEDED(hr)) {
    InterlockedIncrement(&g_flips);
  } else {
    InterlockedIncrement(&g_flipFailures);
    // This keeps the latest failure; later successful flips do not clear it.
    InterlockedExchange(&g_lastFlipFailure, hr);
  }
  return hr;
}

}  // namespace

bool InstallFlipCounter() {
  // A second patch would save CountingFlip as the real method, and it would then call itself
  // without end.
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
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  desc.dwWidth = 8;
  desc.dwHeight = 8;
  if (SUCCEEDED(directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL)) &&
      SUCCEEDED(directDraw->CreateSurface(&desc, &surface, nullptr)) && surface != nullptr) {
    void** table = *reinterpret_cast<void***>(surface);
    DWORD oldProtection = 0;
    if (VirtualProtect(&table[kFlipSlot], sizeof(void*), PAGE_EXECUTE_READWRITE,
                       &oldProtection)) {
      // The real method is saved before the entry changes, so a flip that arrives through the new
      // entry already has somewhere to go.
      g_realFlip = reinterpret_cast<FlipMethod>(table[kFlipSlot]);
      table[kFlipSlot] = reinterpret_cast<void*>(&CountingFlip);
      VirtualProtect(&table[kFlipSlot], sizeof(void*), oldProtection, &oldProtection);
      installed = true;
    }
    // The patched table belongs to the DirectDraw implementation, not to this surface, so the
    // counter outlives the release.
    surface->Release();
  }
  directDraw->Release();
  return installed;
}

LONG FlipsDone() {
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
  if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return -1;
  long lit = 0;
  DWORD bytes = desc.ddpfPixelFormat.dwRGBBitCount / 8;
  for (DWORD y = 0; y < desc.dwHeight; y += 4) {
    // Rows are lPitch bytes apart, which can be more than the width times the pixel size.
    const unsigned char* row = static_cast<const unsigned char*>(desc.lpSurface) + y * desc.lPitch;
    for (DWORD x = 0; x < desc.dwWidth; x += 4) {
      const unsigned char* pixel = row + x * bytes;
      bool any = false;
      // At 32 bits a pixel has four bytes, but only the three colour bytes count, so a set fourth
      // byte does not make black look lit.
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
  // A failed query leaves the mode at 0x0x0.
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
  // Eight buffers are used in turn, so one message can hold two modes; the ninth call overwrites
  // the first text.
  char* text = texts[next++ % 8];
  std::snprintf(text, 32, "%lux%lux%lu", mode.width, mode.height, mode.bits);
  return text;
}
