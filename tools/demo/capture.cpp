#include "demo/capture.h"

#include <cstdio>
#include <cstring>

#include "demo/pixel_convert.h"
#include "host/plugin_ids.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
// The file names are UTF-8, opened by their wide names: a --capture folder
// outside the ANSI code page works.
#define STBIW_WINDOWS_UTF8
#include <stb_image_write.h>

namespace {

// The reader whose copy the hook guards: the player runs one at a time.
FrameReader* g_reader = nullptr;

std::string HexCode(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lx", static_cast<unsigned long>(hr));
  return text;
}

// The colours of an 8-bit surface: its own palette, else the one of the
// surface it flips with (the primary carries the palette), else the
// system palette that GDI shows.
bool ReadPalette(IDirectDrawSurface* surface, PALETTEENTRY (&entries)[256]) {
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
  return count == 256;
}

bool SameLayout(const DDSURFACEDESC& a, const DDSURFACEDESC& b) {
  return a.dwWidth == b.dwWidth && a.dwHeight == b.dwHeight &&
         std::memcmp(&a.ddpfPixelFormat, &b.ddpfPixelFormat, sizeof(DDPIXELFORMAT)) == 0;
}

}  // namespace

LRESULT CALLBACK FrameReader::SentMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  FrameReader* reader = g_reader;
  if (code == HC_ACTION && reader != nullptr && sent->message == WM_D3D_DETACH &&
      sent->hwnd == reader->window_) {
    if (reader->pending_) reader->Convert(&reader->takeError_);
    reader->Release();
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool FrameReader::MakeCopySurface(IDirectDrawSurface* source, const DDSURFACEDESC& desc,
                                  std::string* error) {
  IDirectDrawSurface2* source2 = nullptr;
  HRESULT hr = source->QueryInterface(IID_IDirectDrawSurface2, reinterpret_cast<void**>(&source2));
  if (FAILED(hr)) {
    *error = "the surface has no IDirectDrawSurface2: " + HexCode(hr);
    return false;
  }
  IUnknown* owner = nullptr;
  hr = source2->GetDDInterface(reinterpret_cast<void**>(&owner));
  source2->Release();
  if (FAILED(hr) || owner == nullptr) {
    *error = "GetDDInterface failed: " + HexCode(hr);
    return false;
  }
  IDirectDraw* directDraw = nullptr;
  hr = owner->QueryInterface(IID_IDirectDraw, reinterpret_cast<void**>(&directDraw));
  owner->Release();
  if (FAILED(hr)) {
    *error = "the surface's owner is no IDirectDraw: " + HexCode(hr);
    return false;
  }
  DDSURFACEDESC want = {};
  want.dwSize = sizeof(want);
  want.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  want.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  want.dwWidth = desc.dwWidth;
  want.dwHeight = desc.dwHeight;
  want.ddpfPixelFormat = desc.ddpfPixelFormat;
  hr = directDraw->CreateSurface(&want, &copy_, nullptr);
  directDraw->Release();
  if (FAILED(hr)) {
    copy_ = nullptr;
    *error = "cannot make a surface to copy the frame into: " + HexCode(hr);
    return false;
  }
  copyDesc_ = desc;
  if (hook_ == nullptr) {
    hook_ = SetWindowsHookExA(WH_CALLWNDPROC, SentMessageHook, nullptr, GetCurrentThreadId());
    if (hook_ == nullptr) {
      Release();
      *error = "cannot watch the plug-in window (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
  }
  g_reader = this;
  return true;
}

FrameReader::Result FrameReader::Copy(std::string* error) {
  pending_ = false;
  taken_ = Result::kFailed;
  takeError_ = "no frame copied";
  HWND window = FindPluginWindow();
  if (window == nullptr) {
    *error = "no plug-in window";
    return Result::kFailed;
  }
  auto* surface =
      reinterpret_cast<IDirectDrawSurface*>(SendMessageA(window, WM_D3D_GET_SURFACE, 0, 0));
  if (surface == nullptr) {
    *error = "the plug-in window hands out no surface";
    return Result::kFailed;
  }
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  HRESULT hr = surface->GetSurfaceDesc(&desc);
  if (FAILED(hr)) {
    *error = "GetSurfaceDesc failed: " + HexCode(hr);
    return Result::kFailed;
  }
  // A new window, or a mode of another size or depth, needs a copy of its
  // own shape; within one DirectDraw object the old one can go at once.
  if (copy_ != nullptr && (window != window_ || !SameLayout(desc, copyDesc_))) Release();
  window_ = window;
  if (copy_ == nullptr && !MakeCopySurface(surface, desc, error)) return Result::kFailed;
  havePalette_ = (desc.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8) != 0 &&
                 ReadPalette(surface, palette_);

  // Lost surfaces still copy under Wine, but what a lost back buffer holds
  // was never shown: the frame is lost. The copy, lost with the display
  // mode the plug-in has set again since, comes back with a Restore.
  if (surface->IsLost() != DD_OK) return Result::kLost;
  if (copy_->IsLost() != DD_OK) {
    hr = copy_->Restore();
    if (FAILED(hr)) return Result::kLost;
  }
  hr = copy_->Blt(nullptr, surface, nullptr, DDBLT_WAIT, nullptr);
  if (FAILED(hr)) {
    *error = "Blt failed: " + HexCode(hr);
    return Result::kFailed;
  }
  pending_ = true;
  return Result::kDone;
}

FrameReader::Result FrameReader::Convert(std::string* error) {
  pending_ = false;
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  HRESULT hr = copy_->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr);
  if (hr == DDERR_SURFACELOST) {
    taken_ = Result::kLost;
    return taken_;
  }
  if (FAILED(hr)) {
    *error = "Lock failed: " + HexCode(hr);
    taken_ = Result::kFailed;
    return taken_;
  }
  int w = static_cast<int>(desc.dwWidth), h = static_cast<int>(desc.dwHeight);
  rgb_.resize(static_cast<size_t>(w) * h * 3);
  bool converted = ConvertToRgb(desc.lpSurface, w, h, desc.lPitch, desc.ddpfPixelFormat,
                                havePalette_ ? palette_ : nullptr, rgb_.data(), error);
  copy_->Unlock(desc.lpSurface);
  if (!converted) {
    taken_ = Result::kFailed;
    return taken_;
  }
  width_ = w;
  height_ = h;
  bits_ = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount);
  taken_ = Result::kDone;
  return taken_;
}

FrameReader::Result FrameReader::Take(const std::vector<unsigned char>** rgb, int* width,
                                      int* height, int* bits, std::string* error) {
  if (pending_) Convert(&takeError_);
  if (taken_ == Result::kFailed) *error = takeError_;
  if (taken_ != Result::kDone) return taken_;
  *rgb = &rgb_;
  *width = width_;
  *height = height_;
  *bits = bits_;
  return Result::kDone;
}

void FrameReader::Release() {
  pending_ = false;
  if (copy_ != nullptr) {
    copy_->Release();
    copy_ = nullptr;
  }
  if (hook_ != nullptr) {
    UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
  }
  if (g_reader == this) g_reader = nullptr;
}

bool WritePng(const std::string& path, const std::vector<unsigned char>& rgb, int width,
              int height) {
  return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}
