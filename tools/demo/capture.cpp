/*
 * Fetches the plug-in window's DirectDraw surface by window message, locks it for reading and
 * converts its pixels to packed RGB rows. The raw-video path takes those rows as they are; the PNG
 * path runs the same read first and then encodes them. Each failure returns false with one line in
 * 'error'.
 */
#include "demo/capture.h"

#include <windows.h>
#include <ddraw.h>

#include <cstdio>
#include <vector>

#include "demo/pixel_convert.h"
#include "host/plugin_ids.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
// The file names are UTF-8, opened by their wide names: a --capture folder
// outside the ANSI code page works.
#define STBIW_WINDOWS_UTF8
#include <stb_image_write.h>

namespace {

std::string HexCode(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lx", static_cast<unsigned long>(hr));
  return text;
}

// The colours of an 8-bit surface: its own palette, else the one of the
// surface it flips with (the primary carries the palette), else the
// system palette that GDI shows.
bool ReadPalette(IDirectDrawSurface* surface, PALETTEENTRY (&entries)[256]) {
  // GetPalette and GetAttachedSurface each hand back a counted reference, so whatever is obtained
  // here must be released before returning.
  IDirectDrawPalette* palette = nullptr;
  if (FAILED(surface->GetPalette(&palette)) || palette == nullptr) {
    palette = nullptr;
    DDSCAPS caps = {};
    caps.dwCaps = DDSCAPS_FLIP;
    IDirectDrawSurface* other = nullptr;
    if (SUCCEEDED(surface->GetAttachedSurface(&caps, &other)) && other != nullptr) {
      if (FAILED(other->GetPalette(&palette))) palette = nullptr;
      other->Release();
    }
  }
  if (palette != nullptr) {
    HRESULT hr = palette->GetEntries(0, 0, 256, entries);
    palette->Release();
    if (SUCCEEDED(hr)) return true;
  }
  HDC screen = GetDC(nullptr);
  UINT count = GetSystemPaletteEntries(screen, 0, 256, entries);
  ReleaseDC(nullptr, screen);
  // Fewer than 256 entries counts as no palette, and the caller then passes null to the
  // conversion.
  return count == 256;
}

}  // namespace

bool ReadPresentedFrame(std::vector<unsigned char>* rgb, int* width, int* height, int* bits,
                        std::string* error) {
  HWND window = FindPluginWindow();
  if (window == nullptr) {
    *error = "no plug-in window";
    return false;
  }
  // The pointer comes back as the message result and is used without a Release: this code takes no
  // reference of its own.
  auto* surface =
      reinterpret_cast<IDirectDrawSurface*>(SendMessageA(window, WM_D3D_GET_SURFACE, 0, 0));
  if (surface == nullptr) {
    *error = "the plug-in window hands out no surface";
    return false;
  }
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  HRESULT hr = surface->GetSurfaceDesc(&desc);
  if (FAILED(hr)) {
    *error = "GetSurfaceDesc failed: " + HexCode(hr);
    return false;
  }
  PALETTEENTRY palette[256] = {};
  bool indexed = (desc.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8) != 0;
  bool havePalette = indexed && ReadPalette(surface, palette);

  // Lock fills the description afresh, this time with the pixel address and pitch, and needs
  // dwSize set beforehand.
  desc = {};
  desc.dwSize = sizeof(desc);
  hr = surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr);
  if (FAILED(hr)) {
    *error = "Lock failed: " + HexCode(hr);
    return false;
  }
  int w = static_cast<int>(desc.dwWidth), h = static_cast<int>(desc.dwHeight);
  // Three bytes per pixel with no row padding: 640x480 takes 921600 bytes. The surface's own rows
  // may be wider, hence lPitch below.
  rgb->resize(static_cast<size_t>(w) * h * 3);
  bool converted = ConvertToRgb(desc.lpSurface, w, h, desc.lPitch, desc.ddpfPixelFormat,
                                havePalette ? palette : nullptr, rgb->data(), error);
  // Unlock comes before the result is checked, so a failed conversion does not leave the surface
  // locked.
  surface->Unlock(desc.lpSurface);
  if (!converted) return false;
  *width = w;
  *height = h;
  *bits = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount);
  return true;
}

bool CapturePresentedFrame(const std::string& path, int* width, int* height, int* bits,
                           std::string* error) {
  std::vector<unsigned char> rgb;
  if (!ReadPresentedFrame(&rgb, width, height, bits, error)) return false;
  // The last argument is the row stride in bytes, 1920 for a width of 640; a return of 0 means
  // failure.
  if (stbi_write_png(path.c_str(), *width, *height, 3, rgb.data(), *width * 3) == 0) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}
