#include <cstdlib>

#include "catalogue/catalogue.h"
#include "catalogue/display_choice.h"
#include "catalogue/selection.h"
#include "base/com_release.h"
#include "d3dcontext/context.h"
#include "d3dcontext/context_alloc.h"
#include "base/platform.h"
#include "diag/log.h"
#include "diag/result_codes.h"
#include "scene/scene.h"

namespace {

// Above the log's fixed threshold: a kept choice that is not used is worth
// its one line.
constexpr DWORD NOTICE_LOG_LEVEL = 6;

// How a palettized pixel format's palette is made and flagged. Entries the
// rasteriser may change carry PC_RESERVED; the fixed colours at both ends
// (where the system keeps its own) carry D3DPAL_READONLY.
struct PaletteLayout {
  DWORD entries;
  DWORD caps;
  DWORD readOnlyAtEachEnd;
};

bool PaletteLayoutFor(const DDPIXELFORMAT& format, PaletteLayout* layout) {
  if (format.dwFlags & DDPF_PALETTEINDEXED1) {
    *layout = {2, DDPCAPS_1BIT, 0};
  } else if (format.dwFlags & DDPF_PALETTEINDEXED2) {
    *layout = {4, DDPCAPS_2BIT, 0};
  } else if (format.dwFlags & DDPF_PALETTEINDEXED4) {
    *layout = {16, DDPCAPS_4BIT, 1};
  } else if (format.dwFlags & DDPF_PALETTEINDEXED8) {
    *layout = {256, DDPCAPS_8BIT, 10};
  } else {
    return false;
  }
  return true;
}

bool IsStandardVgaMode(DWORD width, DWORD height, DWORD bitsPerPixel) {
  return width == 320 && height == 200 && bitsPerPixel == 8;
}

// A display mode and the catalogue's record for it.
struct ModeChoice {
  ModeInfo* mode;
  DWORD width, height, bitsPerPixel;
};

// Sets the chosen mode, else a fallback: 640x480 at the same depth, then
// 640x480x16, the modes every driver of this generation offers. The choice
// is replaced by the mode really set, and only when one was.
HRESULT SetModeOrFallback(IDirectDraw2* directDraw2, const DriverInfo* driver,
                          const DeviceInfo* device, DWORD refreshRate, ModeChoice* choice) {
  ModeChoice tried = *choice;
  // 320x200x8 is the VGA's own mode 13h, which DirectDraw sets only when
  // asked for it by name.
  DWORD flags =
      IsStandardVgaMode(tried.width, tried.height, tried.bitsPerPixel) ? DDSDM_STANDARDVGAMODE : 0;
  HRESULT hr = directDraw2->SetDisplayMode(tried.width, tried.height, tried.bitsPerPixel,
                                           refreshRate, flags);

  if (FAILED(hr) && !(tried.width == DEFAULT_MODE_WIDTH && tried.height == DEFAULT_MODE_HEIGHT)) {
    tried.width = DEFAULT_MODE_WIDTH;
    tried.height = DEFAULT_MODE_HEIGHT;
    tried.mode = ChooseMode(driver, tried.width, tried.height, tried.bitsPerPixel, device);
    if (tried.mode != nullptr) {
      hr = directDraw2->SetDisplayMode(tried.width, tried.height, tried.bitsPerPixel, 0, 0);
    }
  }
  if (FAILED(hr)) {
    if (tried.bitsPerPixel == DEFAULT_MODE_BITS) return hr;
    tried.bitsPerPixel = DEFAULT_MODE_BITS;
    tried.mode = ChooseMode(driver, tried.width, tried.height, tried.bitsPerPixel, device);
    if (tried.mode == nullptr) return hr;
    hr = directDraw2->SetDisplayMode(tried.width, tried.height, tried.bitsPerPixel, 0, 0);
    if (FAILED(hr)) return hr;
  }
  *choice = tried;
  return hr;
}

// Full-screen exclusive mode takes over the monitor the window is on, so
// the window goes onto the driver's monitor first: a further monitor's for
// its driver, the primary one for every other driver. A window already on
// that monitor stays where it is. A further monitor that can no longer be
// found (unplugged) fails the build.
HRESULT PlaceWindowOnMonitor(HWND window, const DriverInfo* driver) {
  const bool further = IsMonitorDriver(driver);
  const HMONITOR target = further ? driver->monitor
                                  : g_platform.MonitorFromPoint(POINT{0, 0},
                                                                MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  if (target == nullptr || !g_platform.GetMonitorInfoA(target, &info)) {
    return further ? APPERR_GENERIC : 0;
  }
  if (g_platform.MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST) == target) return 0;
  const RECT& area = info.rcMonitor;
  SetWindowPos(window, nullptr, area.left, area.top, area.right - area.left,
               area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

// Exclusive mode sizes the window to the monitor the DirectDraw object
// draws on. Wine's DirectDraw draws on the primary monitor whatever driver
// it was created for, and sizes the window to it again when the primary
// surface is made: once the surfaces stand, a further monitor's window is
// put back onto that monitor's rectangle, into which the picture is then
// presented. Where DirectDraw itself put the window there (Windows), it
// stays where it is. A monitor pulled out meanwhile leaves the window alone.
void KeepWindowOnMonitor(HWND window, const DriverInfo* driver) {
  if (!IsMonitorDriver(driver)) return;
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  if (!g_platform.GetMonitorInfoA(driver->monitor, &info)) return;
  const RECT& area = info.rcMonitor;
  SetWindowPos(window, nullptr, area.left, area.top, area.right - area.left,
               area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

HRESULT D3DContext::PlaceWindow() {
  buildStep = BUILD_EXCLUSIVE;
  if (window == nullptr || !IsWindow(window)) return APPERR_NOT_INITIALIZED;
  // A window is placed after its normal level is set (SetNormalLevel).
  if (IsWindowed()) return 0;
  return PlaceWindowOnMonitor(window, driverInfo);
}

HRESULT D3DContext::Create(HWND hwnd, DWORD width, DWORD height, DWORD bitsPerPixel,
                           const GUID* deviceGuid, bool wantZBuffer) {
  if (hwnd == nullptr || !IsWindow(hwnd)) return APPERR_INVALIDPARAMS;
  window = hwnd;
  if (wantZBuffer) {
    runFlags |= RUN_ZBUFFER;
  } else {
    runFlags &= ~RUN_ZBUFFER;
  }

  if (firstChoice != nullptr && BuildFirstChoice()) {
    buildStep = BUILD_DONE;
    SendMessageA(window, WM_D3D_ATTACH, 0, reinterpret_cast<LPARAM>(this));
    return 0;
  }

  buildStep = BUILD_CHOICE;
  HRESULT hr =
      ChooseInitial(width, height, bitsPerPixel, deviceGuid, &driverInfo, &modeInfo, &deviceInfo);
  if (FAILED(hr)) return hr;
  hr = BuildDirectDraw();
  if (FAILED(hr)) return hr;
  return RaiseKind();
}

// The first choice is taken only whole: its driver, device and mode as they
// stand. A mode that SetMode had to replace by its fallback is another
// choice, so that too counts as a failed build; whatever was built goes
// again and the records are cleared for the catalogue's own choice.
bool D3DContext::BuildFirstChoice() {
  buildStep = BUILD_CHOICE;
  DriverInfo* driver = nullptr;
  ModeInfo* mode = nullptr;
  DeviceInfo* device = nullptr;
  if (FAILED(BuildCatalogue()) || !FindDisplayChoice(*firstChoice, &driver, &mode, &device)) {
    LogPrintf(NOTICE_LOG_LEVEL, "The kept display choice is no longer offered: the default is used");
    return false;
  }
  driverInfo = driver;
  modeInfo = mode;
  deviceInfo = device;
  // The kept choice says whether the picture was in a window, and where.
  if (firstChoice->windowed) runFlags |= RUN_WINDOWED;
  if (firstChoice->windowWidth != 0 && firstChoice->windowHeight != 0) {
    windowPlace = {firstChoice->windowLeft, firstChoice->windowTop,
                   firstChoice->windowLeft + static_cast<LONG>(firstChoice->windowWidth),
                   firstChoice->windowTop + static_cast<LONG>(firstChoice->windowHeight)};
  }
  HRESULT hr = BuildDirectDraw();
  if (SUCCEEDED(hr)) {
    if (FAILED(hr = PlaceWindow()) || FAILED(hr = SetExclusiveLevel()) || FAILED(hr = SetMode()) ||
        (modeInfo != mode && FAILED(hr = APPERR_GENERIC)) || FAILED(hr = BuildSurfaces()) ||
        FAILED(hr = BuildDevice())) {
      Teardown();
    }
  }
  if (FAILED(hr)) {
    char name[64] = "";
    ErrorCodeName(hr, name, sizeof(name));
    LogPrintf(NOTICE_LOG_LEVEL, "The kept display choice could not be built (%s): the default is used",
              name);
    driverInfo = nullptr;
    modeInfo = nullptr;
    deviceInfo = nullptr;
    // The default start is full screen.
    runFlags &= ~RUN_WINDOWED;
    return false;
  }
  return true;
}

HRESULT D3DContext::Rebuild() {
  if (window == nullptr || !IsWindow(window)) return APPERR_NOT_INITIALIZED;
  buildStep = BUILD_CHOICE;
  HRESULT hr = Reselect();
  if (FAILED(hr)) return hr;

  if (FAILED(hr = BuildDirectDraw())) {
    Teardown();
    return hr;
  }
  // The layers above the DirectDraw object, as a switch of kind builds them.
  return RaiseKind();
}

HRESULT D3DContext::SetMode() {
  if (IsWindowed()) return SetDesktopFormat();
  buildStep = BUILD_MODE;
  if (modeInfo == nullptr || directDraw2 == nullptr) return APPERR_NOT_INITIALIZED;

  ModeChoice choice = {modeInfo, 0, 0, 0};
  DWORD refreshRate = 0;
  HRESULT hr =
      GetModeParams(modeInfo, &choice.width, &choice.height, &choice.bitsPerPixel, &refreshRate);
  if (FAILED(hr)) return hr;

  hr = SetModeOrFallback(directDraw2, driverInfo, deviceInfo, refreshRate, &choice);
  if (FAILED(hr)) {
    // The display may be left in any mode tried, or the one before: none is
    // known to be set, so the context claims none. modeInfo keeps the
    // record asked for, to build with again.
    readyFlags &= ~READY_MODE;
    viewRect = {0, 0, 0, 0};
    return hr;
  }
  modeInfo = choice.mode;
  viewRect = {0, 0, static_cast<LONG>(choice.width), static_cast<LONG>(choice.height)};
  readyFlags |= READY_MODE;
  return hr;
}

HRESULT D3DContext::BuildSurfaces() {
  if (IsWindowed()) return BuildWindowedSurfaces();
  buildStep = BUILD_SURFACES;
  if (modeInfo == nullptr || directDraw2 == nullptr) return APPERR_NOT_INITIALIZED;

  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.dwBackBufferCount = 1;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
  IDirectDrawSurface* surface = nullptr;
  HRESULT hr = directDraw2->CreateSurface(&desc, &surface, nullptr);
  if (FAILED(hr)) return hr;
  primary = surface;

  hr = BuildPalette();
  if (FAILED(hr)) return hr;
  readyFlags |= READY_SURFACES;
  KeepWindowOnMonitor(window, driverInfo);
  return 0;
}

HRESULT D3DContext::BuildPalette() {
  FreePalette();
  if (directDraw2 == nullptr || primary == nullptr) return APPERR_NOT_INITIALIZED;

  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  HRESULT hr = primary->GetSurfaceDesc(&desc);
  if (FAILED(hr)) return hr;
  if (!IsPalettized(&desc.ddpfPixelFormat)) return 0;
  PaletteLayout layout = {};
  PaletteLayoutFor(desc.ddpfPixelFormat, &layout);

  // The arrays always hold the whole palette of the format, which is what
  // CreatePalette and SetEntries read. A screen that reports fewer system
  // colours (a true-colour desktop reports none) leaves the rest black.
  HDC screen = GetDC(nullptr);
  int screenEntries = screen != nullptr ? g_platform.GetDeviceCaps(screen, SIZEPALETTE) : 0;
  if (screenEntries < 0) screenEntries = 0;
  DWORD systemCount =
      static_cast<DWORD>(screenEntries) < layout.entries ? screenEntries : layout.entries;

  paletteCount = layout.entries;
  systemEntries = AllocPaletteEntries(paletteCount);
  renderEntries = systemEntries != nullptr ? AllocPaletteEntries(paletteCount) : nullptr;
  if (systemEntries == nullptr || renderEntries == nullptr) {
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    FreePalette();
    return APPERR_OUTOFMEMORY;
  }
  if (systemCount != 0) {
    g_platform.GetSystemPaletteEntries(screen, 0, systemCount, systemEntries);
  }
  if (screen != nullptr) ReleaseDC(nullptr, screen);

  for (DWORD i = 0; i < paletteCount; ++i) {
    renderEntries[i] = systemEntries[i];
    bool readOnly = i < layout.readOnlyAtEachEnd || i >= paletteCount - layout.readOnlyAtEachEnd;
    renderEntries[i].peFlags = readOnly ? D3DPAL_READONLY : PC_RESERVED;
  }

  hr = directDraw2->CreatePalette(layout.caps, renderEntries, &palette, nullptr);
  if (FAILED(hr)) {
    palette = nullptr;
    FreePalette();
    return hr;
  }
  hr = primary->SetPalette(palette);
  if (FAILED(hr)) {
    FreePalette();
    return hr;
  }
  return 0;
}

HRESULT D3DContext::BuildDevice() {
  buildStep = BUILD_BACK_BUFFER;
  if (window == nullptr || !IsWindow(window) || deviceInfo == nullptr || modeInfo == nullptr ||
      directDraw2 == nullptr || direct3D == nullptr || primary == nullptr) {
    return APPERR_NOT_INITIALIZED;
  }

  DDSCAPS backCaps = {DDSCAPS_BACKBUFFER};
  IDirectDrawSurface* back = nullptr;
  HRESULT hr =
      IsWindowed() ? BuildRenderTarget(&back) : primary->GetAttachedSurface(&backCaps, &back);
  if (FAILED(hr)) return hr;
  backBuffer = back;

  if (palette != nullptr) {
    hr = backBuffer->SetPalette(palette);
    if (FAILED(hr)) return hr;
  }

  bool hardware = IsHardwareDevice(deviceInfo);
  const D3DDEVICEDESC& deviceDesc = hardware ? deviceInfo->hardwareDesc : deviceInfo->emulationDesc;
  if ((runFlags & RUN_ZBUFFER) && deviceDesc.dwDeviceZBufferBitDepth != 0) {
    buildStep = BUILD_Z_BUFFER;
    // The z-buffer has the render target's size: the mode's full screen,
    // the client's in a window.
    DDSURFACEDESC primaryDesc = {};
    primaryDesc.dwSize = sizeof(primaryDesc);
    if (IsWindowed()) {
      primaryDesc.dwWidth = static_cast<DWORD>(viewRect.right - viewRect.left);
      primaryDesc.dwHeight = static_cast<DWORD>(viewRect.bottom - viewRect.top);
    } else {
      hr = primary->GetSurfaceDesc(&primaryDesc);
      if (FAILED(hr)) return hr;
    }

    DDSURFACEDESC zDesc = {};
    zDesc.dwSize = sizeof(zDesc);
    zDesc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_ZBUFFERBITDEPTH;
    zDesc.dwWidth = primaryDesc.dwWidth;
    zDesc.dwHeight = primaryDesc.dwHeight;
    zDesc.dwZBufferBitDepth = BitsFromDepthFlags(deviceDesc.dwDeviceZBufferBitDepth);
    // A software rasteriser reads the z-buffer with the CPU.
    zDesc.ddsCaps.dwCaps =
        DDSCAPS_ZBUFFER | (hardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface* depth = nullptr;
    // Without a z-buffer the scene still draws, only without hidden-surface
    // removal: neither failure below is an error.
    if (SUCCEEDED(directDraw2->CreateSurface(&zDesc, &depth, nullptr))) {
      zBuffer = depth;
      if (FAILED(backBuffer->AddAttachedSurface(zBuffer))) ReleaseField(zBuffer);
    }
  }

  buildStep = BUILD_DEVICE;
  IDirect3DDevice2* newDevice = nullptr;
  hr = direct3D->CreateDevice(deviceInfo->guid, backBuffer, &newDevice);
  if (FAILED(hr)) return hr;
  device = newDevice;
  ListTextureFormats(deviceInfo, device);
  readyFlags |= READY_DEVICE;

  hr = BuildViewport();
  if (FAILED(hr)) return hr;
  if (scene != nullptr) scene->InitDeviceObjects();
  return 0;
}

HRESULT D3DContext::BuildViewport() {
  buildStep = BUILD_VIEWPORT;
  if (direct3D == nullptr || device == nullptr) return APPERR_NOT_INITIALIZED;

  IDirect3DViewport2* newViewport = nullptr;
  HRESULT hr = direct3D->CreateViewport(&newViewport, nullptr);
  if (FAILED(hr)) return hr;
  viewport = newViewport;

  hr = device->AddViewport(viewport);
  if (FAILED(hr)) {
    ReleaseField(viewport);
    return hr;
  }
  hr = SetupViewport();
  if (FAILED(hr)) {
    device->DeleteViewport(viewport);
    ReleaseField(viewport);
    return hr;
  }
  readyFlags |= READY_VIEWPORT;
  return 0;
}

HRESULT D3DContext::SetupViewport() {
  if (device == nullptr || viewport == nullptr) return APPERR_NOT_INITIALIZED;

  DWORD width = static_cast<DWORD>(std::labs(viewRect.right - viewRect.left));
  DWORD height = static_cast<DWORD>(std::labs(viewRect.bottom - viewRect.top));
  // The clip volume is two units wide and keeps the mode's aspect ratio.
  double ratio = width != 0 ? static_cast<double>(height) / width : 1.0;

  D3DVIEWPORT2 params = {};
  params.dwSize = sizeof(params);
  params.dwX = 0;
  params.dwY = 0;
  params.dwWidth = width;
  params.dwHeight = height;
  params.dvClipX = -1.0f;
  params.dvClipY = static_cast<D3DVALUE>(ratio);
  params.dvClipWidth = 2.0f;
  params.dvClipHeight = static_cast<D3DVALUE>(2.0 * ratio);
  params.dvMinZ = 0.0f;
  params.dvMaxZ = 1.0f;
  HRESULT hr = viewport->SetViewport2(&params);
  if (FAILED(hr)) return hr;
  hr = device->SetCurrentViewport(viewport);
  return FAILED(hr) ? hr : 0;
}
