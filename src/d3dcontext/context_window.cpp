#include "base/com_release.h"
#include "base/platform.h"
#include "catalogue/catalogue.h"
#include "catalogue/selection.h"
#include "d3dcontext/context.h"
#include "diag/result_codes.h"

// The picture in a window: the same layers as full screen, built another
// way. The cooperative level is normal and no display mode is set; the
// mode layer reads the desktop's format and takes the client's size, the
// surface layer is a plain primary with a clipper on the window, and the
// device draws into an off-screen render target of the client's size that
// each frame puts on the screen with one Blt.

namespace {

bool IsEmpty(const RECT& r) {
  return r.right <= r.left || r.bottom <= r.top;
}

LONG Clamp(LONG value, LONG low, LONG high) {
  if (value > high) value = high;
  return value < low ? low : value;
}

// The work area of the monitor a driver draws on: a further monitor's own
// for its driver, the primary monitor's for every other. False when that
// monitor cannot be found.
bool DriverWorkArea(const DriverInfo* driver, RECT* area) {
  const HMONITOR monitor = IsMonitorDriver(driver)
                               ? driver->monitor
                               : g_platform.MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  if (monitor == nullptr || !g_platform.GetMonitorInfoA(monitor, &info)) return false;
  *area = info.rcWork;
  return true;
}

bool PrimaryWorkArea(RECT* area) {
  return DriverWorkArea(nullptr, area);
}

void CentreOn(RECT* place, const RECT& area) {
  const LONG width = place->right - place->left;
  const LONG height = place->bottom - place->top;
  LONG left = area.left + (area.right - area.left - width) / 2;
  LONG top = area.top + (area.bottom - area.top - height) / 2;
  // A window larger than the area keeps its caption on the screen.
  if (left < area.left) left = area.left;
  if (top < area.top) top = area.top;
  *place = {left, top, left + width, top + height};
}

// The full-screen style again, for a window that was an ordinary one: the
// exclusive level then takes the window over as it takes a new one.
void UseFullScreenStyle(HWND window) {
  const LONG style = GetWindowLongA(window, GWL_STYLE);
  if ((style & WS_THICKFRAME) == 0) return;
  // A maximized window would keep its maximized state into full screen.
  if (IsZoomed(window)) ShowWindow(window, SW_RESTORE);
  const LONG fullScreen =
      (GetWindowLongA(window, GWL_STYLE) & ~static_cast<LONG>(WINDOWED_WINDOW_STYLE)) |
      static_cast<LONG>(FULL_SCREEN_WINDOW_STYLE);
  SetWindowLongA(window, GWL_STYLE, fullScreen);
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// The window's client area in screen coordinates; false for a minimized
// window, whose client area is empty.
bool ClientOnScreen(HWND window, RECT* out) {
  RECT client = {0, 0, 0, 0};
  if (!GetClientRect(window, &client) || IsEmpty(client)) return false;
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  *out = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  return true;
}

// How much of 'client' lies on a monitor; nothing for a monitor that
// cannot be found (unplugged).
LONG AreaOn(HMONITOR monitor, const RECT& client) {
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  RECT shared;
  if (monitor == nullptr || !g_platform.GetMonitorInfoA(monitor, &info) ||
      !IntersectRect(&shared, &client, &info.rcMonitor)) {
    return 0;
  }
  return (shared.right - shared.left) * (shared.bottom - shared.top);
}

// The monitor a driver's primary surface covers: a further monitor's own
// for its driver, the primary monitor for every other.
HMONITOR MonitorOf(const DriverInfo* driver) {
  return IsMonitorDriver(driver) ? driver->monitor
                                 : g_platform.MonitorFromPoint(POINT{0, 0},
                                                               MONITOR_DEFAULTTOPRIMARY);
}

// The listed driver of the monitor that holds more of 'client' than the
// current driver's monitor does, or null when none holds more. The
// primary monitor's is the primary display driver.
DriverInfo* DriverUnderClient(const DriverInfo* current, const RECT& client) {
  LONG best = AreaOn(MonitorOf(current), client);
  DriverInfo* chosen = nullptr;
  DriverInfo* primaryDriver = nullptr;
  for (DriverInfo* driver = g_firstDriver; driver != nullptr; driver = driver->nextDriver) {
    if (IsMonitorDriver(driver)) {
      const LONG area = AreaOn(driver->monitor, client);
      if (area > best) {
        best = area;
        chosen = driver;
      }
    } else if (driver->flags & DRIVER_PRIMARY) {
      // The catalogue lists one primary display driver.
      primaryDriver = driver;
    }
  }
  // None when no primary display driver is listed.
  if (AreaOn(MonitorOf(nullptr), client) > best) chosen = primaryDriver;
  return chosen;
}

}  // namespace

void FitWindowPlace(RECT* place, const DriverInfo* driver) {
  if (IsEmpty(*place)) {
    *place = {0, 0, WINDOWED_DEFAULT_WIDTH, WINDOWED_DEFAULT_HEIGHT};
    RECT area;
    if (DriverWorkArea(driver, &area) || PrimaryWorkArea(&area)) CentreOn(place, area);
  }
  // Between the smallest window and the whole desktop.
  const LONG largestWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const LONG largestHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  const LONG width = Clamp(place->right - place->left, WINDOWED_MIN_WIDTH,
                           largestWidth > WINDOWED_MIN_WIDTH ? largestWidth : WINDOWED_MIN_WIDTH);
  const LONG height =
      Clamp(place->bottom - place->top, WINDOWED_MIN_HEIGHT,
            largestHeight > WINDOWED_MIN_HEIGHT ? largestHeight : WINDOWED_MIN_HEIGHT);
  place->right = place->left + width;
  place->bottom = place->top + height;
  // A place on no monitor (one unplugged since, a desktop made smaller)
  // goes onto the primary monitor, where the user can see it.
  const POINT centre = {place->left + width / 2, place->top + height / 2};
  if (g_platform.MonitorFromPoint(centre, MONITOR_DEFAULTTONULL) == nullptr) {
    RECT area;
    if (PrimaryWorkArea(&area)) CentreOn(place, area);
  }
}

HRESULT D3DContext::SetNormalLevel() {
  buildStep = BUILD_EXCLUSIVE;
  if (window == nullptr || !IsWindow(window) || directDraw2 == nullptr) {
    return APPERR_NOT_INITIALIZED;
  }
  HRESULT hr = directDraw2->SetCooperativeLevel(window, DDSCL_NORMAL);
  if (FAILED(hr)) return hr;
  return PlaceWindowed();
}

// Gives the window its ordinary style and its place. Exclusive mode leaves
// the window topmost and on the full-screen rectangle (Wine gives the style
// back but not the rectangle), so both are set again, after the normal
// level. A minimized or maximized window stays as the user left it.
HRESULT D3DContext::PlaceWindowed() {
  const LONG style = GetWindowLongA(window, GWL_STYLE);
  const LONG windowed = (style & ~static_cast<LONG>(FULL_SCREEN_WINDOW_STYLE)) |
                        static_cast<LONG>(WINDOWED_WINDOW_STYLE);
  if (style != windowed) SetWindowLongA(window, GWL_STYLE, windowed);
  if (IsIconic(window) || IsZoomed(window)) {
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return 0;
  }
  FitWindowPlace(&windowPlace, driverInfo);
  RECT outer = windowPlace;
  AdjustWindowRectEx(&outer, static_cast<DWORD>(windowed), GetMenu(window) != nullptr,
                     static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
  SetWindowPos(window, HWND_NOTOPMOST, outer.left, outer.top, outer.right - outer.left,
               outer.bottom - outer.top, SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return 0;
}

// The mode layer of a window: no mode is set, the desktop's stands. Its
// depth must be one the device renders; the picture has the client's size
// (a minimized window's kept size: its client area is empty).
HRESULT D3DContext::SetDesktopFormat() {
  buildStep = BUILD_MODE;
  readyFlags &= ~READY_MODE;
  viewRect = {0, 0, 0, 0};
  if (directDraw2 == nullptr || deviceInfo == nullptr || window == nullptr) {
    return APPERR_NOT_INITIALIZED;
  }
  DDSURFACEDESC desktop = {};
  desktop.dwSize = sizeof(desktop);
  HRESULT hr = directDraw2->GetDisplayMode(&desktop);
  if (FAILED(hr)) return hr;
  const D3DDEVICEDESC& deviceDesc =
      IsHardwareDevice(deviceInfo) ? deviceInfo->hardwareDesc : deviceInfo->emulationDesc;
  const DWORD depthFlag = DepthFlagFromBits(desktop.ddpfPixelFormat.dwRGBBitCount);
  if (IsPalettized(&desktop.ddpfPixelFormat) || depthFlag == 0 ||
      (deviceDesc.dwDeviceRenderBitDepth & depthFlag) == 0) {
    return APPERR_DESKTOP_FORMAT;
  }
  RECT client = {0, 0, 0, 0};
  GetClientRect(window, &client);
  if (IsEmpty(client)) {
    client = {0, 0, windowPlace.right - windowPlace.left, windowPlace.bottom - windowPlace.top};
  }
  if (IsEmpty(client)) return APPERR_GENERIC;
  viewRect = {0, 0, client.right - client.left, client.bottom - client.top};
  readyFlags |= READY_MODE;
  return 0;
}

HRESULT D3DContext::BuildWindowedSurfaces() {
  buildStep = BUILD_SURFACES;
  if (directDraw2 == nullptr || window == nullptr) return APPERR_NOT_INITIALIZED;

  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  HRESULT hr = CheckCreated(directDraw2->CreateSurface(&desc, &primary, nullptr), primary);
  if (FAILED(hr)) return hr;

  DDSURFACEDESC primaryDesc = {};
  primaryDesc.dwSize = sizeof(primaryDesc);
  hr = primary->GetSurfaceDesc(&primaryDesc);
  if (FAILED(hr)) return hr;
  // The primary surface of a further monitor's driver starts at that
  // monitor's corner of the desktop.
  POINT corner = {0, 0};
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  if (IsMonitorDriver(driverInfo) && g_platform.GetMonitorInfoA(driverInfo->monitor, &info)) {
    corner = {info.rcMonitor.left, info.rcMonitor.top};
  }
  primaryRect = {corner.x, corner.y, corner.x + static_cast<LONG>(primaryDesc.dwWidth),
                 corner.y + static_cast<LONG>(primaryDesc.dwHeight)};

  // The clipper keeps each Blt out of the windows on top of this one.
  hr = CheckCreated(directDraw2->CreateClipper(0, &clipper, nullptr), clipper);
  if (FAILED(hr)) return hr;
  hr = clipper->SetHWnd(0, window);
  if (FAILED(hr)) return hr;
  hr = primary->SetClipper(clipper);
  if (FAILED(hr)) return hr;
  readyFlags |= READY_SURFACES;
  return 0;
}

// The render target in the desktop's format (the default for a surface
// without one), in the memory the device reads: video memory for a
// hardware device (which refuses any other), system memory for a software
// rasteriser.
HRESULT D3DContext::BuildRenderTarget(IDirectDrawSurface** out) {
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = static_cast<DWORD>(viewRect.right - viewRect.left);
  desc.dwHeight = static_cast<DWORD>(viewRect.bottom - viewRect.top);
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE |
                        (IsHardwareDevice(deviceInfo) ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
  IDirectDrawSurface* target = nullptr;
  HRESULT hr = CheckCreated(directDraw2->CreateSurface(&desc, &target, nullptr), target);
  if (FAILED(hr)) return hr;
  *out = target;
  return hr;
}

// One Blt of the render target to the client area on the screen. A Blt
// whose destination sticks out of the primary surface at all fails and
// draws nothing, so the destination is cut to the primary's rectangle and
// the source shrunk in proportion. A window wholly off the primary, or
// minimized, shows nothing and costs nothing.
HRESULT D3DContext::PresentWindowed() {
  RECT destination;
  if (!ClientOnScreen(window, &destination)) return 0;
  RECT cut;
  if (!IntersectRect(&cut, &destination, &primaryRect)) return 0;
  const LONG width = destination.right - destination.left;
  const LONG height = destination.bottom - destination.top;
  const LONG sourceWidth = viewRect.right - viewRect.left;
  const LONG sourceHeight = viewRect.bottom - viewRect.top;
  RECT source = {MulDiv(cut.left - destination.left, sourceWidth, width),
                 MulDiv(cut.top - destination.top, sourceHeight, height),
                 MulDiv(cut.right - destination.left, sourceWidth, width),
                 MulDiv(cut.bottom - destination.top, sourceHeight, height)};
  if (IsEmpty(source)) return 0;
  OffsetRect(&cut, -primaryRect.left, -primaryRect.top);
  return primary->Blt(&cut, backBuffer, &source, DDBLT_WAIT, nullptr);
}

// Lowers the layers that differ between the kinds: the device, the
// surfaces (flipping chain or primary and clipper) and the display mode
// (restored only when leaving full screen). The DirectDraw object stays:
// Wine never gives back the memory of one that is released, so a new one
// per switch would let the player grow by megabytes each time.
void D3DContext::LowerKind() {
  // The window drops the context before any object goes, so that nothing it
  // does meanwhile (paint, render) reaches a half-released context. A window
  // that is gone has dropped it already (and cleared its handle here): its
  // handle may by now belong to another window, which must not be told.
  if (window != nullptr && IsWindow(window)) {
    detaching = true;
    SendMessageA(window, WM_D3D_DETACH, 0, reinterpret_cast<LPARAM>(this));
    detaching = false;
  }
  FreeDevice();
  FreeSurfaces();
  // A mode that does not go back goes with the object, as at teardown: its
  // release gives the desktop its mode again.
  if (FAILED(RestoreMode())) FreeDirectDraw();
}

// Builds the current kind from the cooperative level up on the DirectDraw
// object there is (a new one only when there is none). A build that fails
// leaves nothing standing.
HRESULT D3DContext::RaiseKind() {
  if (directDraw2 == nullptr) return Rebuild();
  HRESULT hr;
  if (FAILED(hr = PlaceWindow()) || FAILED(hr = SetExclusiveLevel()) || FAILED(hr = SetMode()) ||
      FAILED(hr = BuildSurfaces()) || FAILED(hr = BuildDevice())) {
    Teardown();
    return hr;
  }
  buildStep = BUILD_DONE;
  SendMessageA(window, WM_D3D_ATTACH, 0, reinterpret_cast<LPARAM>(this));
  return 0;
}

HRESULT D3DContext::SetWindowed(bool windowed) {
  if (window == nullptr || !IsWindow(window)) return APPERR_NOT_INITIALIZED;
  if (windowed == IsWindowed()) return 0;
  // The place the user gave the window is where it comes back.
  RECT place;
  if (IsWindowed() && !IsIconic(window) && !IsZoomed(window) && ClientOnScreen(window, &place)) {
    windowPlace = place;
  }
  const DWORD before = runFlags & RUN_WINDOWED;
  // Back from full screen the chain goes, then the mode, and the normal
  // level follows; into full screen the window's surfaces go before the
  // exclusive level and the mode.
  LowerKind();
  runFlags ^= RUN_WINDOWED;
  if (!windowed) UseFullScreenStyle(window);
  HRESULT hr = RaiseKind();
  if (FAILED(hr)) {
    LowerKind();
    runFlags = (runFlags & ~RUN_WINDOWED) | before;
    if (windowed) UseFullScreenStyle(window);
    RaiseKind();
  }
  // Pauses held across the switch (a menu or dialog) hold the new kind
  // too: full screen hands the screen to GDI for them (a window needs
  // nothing, EnterGdiMode does nothing there).
  if (pauseCount != 0 && IsReady()) EnterGdiMode();
  if (FAILED(hr)) return hr;
  if (choiceChanged != nullptr) choiceChanged(this);
  return 0;
}

HRESULT D3DContext::RebuildWindowed() {
  if (window == nullptr || !IsWindow(window)) return APPERR_NOT_INITIALIZED;
  Teardown();
  return Rebuild();
}

HRESULT D3DContext::WindowMoved() {
  if (!IsWindowed() || window == nullptr || !IsWindow(window) || IsIconic(window)) return 0;
  RECT place;
  if (!ClientOnScreen(window, &place)) return 0;
  // A maximized window's rectangle is the monitor's, not a place of its own.
  if (!IsZoomed(window)) windowPlace = place;
  const RECT before = viewRect;
  const RECT size = {0, 0, place.right - place.left, place.bottom - place.top};
  HRESULT hr = 0;
  if (IsReady() && !EqualRect(&size, &before)) {
    FreeDevice();
    viewRect = size;
    hr = BuildDevice();
    if (FAILED(hr)) {
      FreeDevice();
      viewRect = before;
      BuildDevice();
    }
  }
  if (FAILED(hr)) return hr;
  // The primary surface of a driver covers only its own monitor: a window
  // now mostly on another monitor takes that monitor's driver, or its
  // picture would not be drawn there. A change that fails keeps the
  // driver there is (ChangeDriver builds it again) and the picture where
  // it was; the new place is kept all the same.
  if (IsReady()) {
    DriverInfo* under = DriverUnderClient(driverInfo, place);
    if (under != nullptr) {
      hr = ChangeDriver(DriverGuid(under), deviceInfo, modeInfo);
      if (SUCCEEDED(hr)) return 0;
    }
  }
  if (choiceChanged != nullptr) choiceChanged(this);
  return hr;
}
