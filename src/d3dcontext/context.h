#pragma once

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include "base/plugin_messages.h"

struct DriverInfo;
struct ModeInfo;
struct DeviceInfo;
struct DisplayChoice;
class D3DScene;

constexpr DWORD RUN_ZBUFFER = 4;
constexpr DWORD RUN_ACTIVE = 8;
// The picture is drawn in an ordinary window on the desktop as it is
// (cooperative level normal, an off-screen render target put on the screen
// with Blt) instead of in exclusive full-screen mode.
constexpr DWORD RUN_WINDOWED = 16;

// The window's styles in each kind. Full screen: the plug-in window as it is
// made; in a window: an ordinary resizable top-level window.
constexpr DWORD FULL_SCREEN_WINDOW_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD WINDOWED_WINDOW_STYLE = WS_OVERLAPPEDWINDOW;
// The client size of a window placed for the first time, and the smallest
// and the default one a kept or dragged size is held to.
constexpr LONG WINDOWED_DEFAULT_WIDTH = 640;
constexpr LONG WINDOWED_DEFAULT_HEIGHT = 480;
constexpr LONG WINDOWED_MIN_WIDTH = 160;
constexpr LONG WINDOWED_MIN_HEIGHT = 120;

constexpr DWORD READY_DIRECTDRAW = 1;
constexpr DWORD READY_MODE = 2;
constexpr DWORD READY_SURFACES = 4;
constexpr DWORD READY_DEVICE = 8;
constexpr DWORD READY_VIEWPORT = 16;
constexpr DWORD READY_ALL = 31;

// The steps of building a context, in the order Create takes them. Each
// build operation names its step in buildStep as it starts (the device
// layer names each of its parts), so that after a failed Create the step
// tells what could not be set up.
enum BuildStep {
  BUILD_DONE,         // the last Create or Rebuild succeeded (or none ran)
  BUILD_CHOICE,       // choosing driver, device and mode from the catalogue
  BUILD_DIRECTDRAW,   // DirectDrawCreate
  BUILD_DIRECTX5,     // IDirectDraw2, whose absence has a message box of its own
  BUILD_DIRECT3D,     // IDirect3D2
  BUILD_EXCLUSIVE,    // the window onto its monitor, the full-screen exclusive level
  BUILD_MODE,         // the display mode and its fallbacks
  BUILD_SURFACES,     // the flipping primary surface and its palette
  BUILD_BACK_BUFFER,  // the back buffer and its palette
  BUILD_Z_BUFFER,     // the z-buffer (only reading the primary's size can fail)
  BUILD_DEVICE,       // the Direct3D device
  BUILD_VIEWPORT,     // the viewport
};

// The client area a window is put at, in screen coordinates: an empty one
// becomes the default size centred on the driver's monitor; the size is
// held between the smallest window and the whole desktop, and a place on no
// monitor goes onto the primary one.
void FitWindowPlace(RECT* place, const DriverInfo* driver);

// Every DirectDraw and Direct3D object that draws into one window, built in
// five layers (one readiness bit each) and released newest first.
struct D3DContext {
  // Every context is listed while it exists (context_registry.h): a window
  // takes only a listed context from a message.
  D3DContext();
  // A copy would be a context nobody listed, holding the same references.
  D3DContext(const D3DContext&) = delete;
  ~D3DContext();

  DWORD runFlags = RUN_ZBUFFER;
  DWORD readyFlags = 0;
  HWND window = nullptr;
  DWORD pauseCount = 0;
  // Set while the palette still holds GDI's colours after the last resume
  // failed to give the rendering ones back; the next activation tries again.
  bool renderPaletteOwed = false;
  // Set while Teardown sends WM_D3D_DETACH: the window takes a detach only
  // from the context itself, not from whoever else sends that message.
  bool detaching = false;
  DriverInfo* driverInfo = nullptr;
  ModeInfo* modeInfo = nullptr;
  DeviceInfo* deviceInfo = nullptr;
  IDirectDraw* directDraw = nullptr;
  IDirectDraw2* directDraw2 = nullptr;
  IDirect3D2* direct3D = nullptr;
  IDirectDrawSurface* primary = nullptr;
  // In a window: the clipper on the window that each Blt to the primary
  // goes through.
  IDirectDrawClipper* clipper = nullptr;
  IDirectDrawPalette* palette = nullptr;
  DWORD paletteCount = 0;
  PALETTEENTRY* systemEntries = nullptr;
  PALETTEENTRY* renderEntries = nullptr;
  // Full screen: the flipping chain's back buffer. In a window: the
  // off-screen 3D render target of the client's size, put on the screen
  // with one Blt per frame. Either way the surface the device draws into.
  IDirectDrawSurface* backBuffer = nullptr;
  IDirectDrawSurface* zBuffer = nullptr;
  IDirect3DDevice2* device = nullptr;
  IDirect3DViewport2* viewport = nullptr;
  RECT viewRect = {0, 0, 0, 0};
  // In a window: the primary surface's rectangle (the desktop), to which
  // each Blt's destination is cut.
  RECT primaryRect = {0, 0, 0, 0};
  // The window's client area in screen coordinates while the picture is in
  // a window, and to go back to after full screen; empty until the window
  // has a place (the first one is centred on the driver's monitor).
  RECT windowPlace = {0, 0, 0, 0};
  D3DScene* scene = nullptr;
  BuildStep buildStep = BUILD_DONE;
  // A choice that Create tries before the catalogue's own (the one the
  // plug-in kept from an earlier run), or null; it must be offered and
  // build as it stands, else Create goes on as without it. Owned by the
  // caller.
  const DisplayChoice* firstChoice = nullptr;
  // Called after each change of driver, device or mode that succeeded, with
  // the records now in place; null for none.
  void (*choiceChanged)(const D3DContext* context) = nullptr;

  bool IsReady() const { return (readyFlags & READY_ALL) == READY_ALL; }
  bool IsWindowed() const { return (runFlags & RUN_WINDOWED) != 0; }

  // Lifecycle.
  HRESULT Teardown();
  void Destroy();
  HRESULT Reselect();
  HRESULT BuildDirectDraw();
  HRESULT FreeDirectDraw();
  HRESULT SetExclusiveLevel();
  HRESULT RestoreMode();
  HRESULT FreeSurfaces();
  HRESULT FreePalette();
  HRESULT FreeDevice();
  HRESULT FreeViewport();
  HRESULT AttachScene(D3DScene* newScene);

  // Building.
  HRESULT Create(HWND hwnd, DWORD width, DWORD height, DWORD bitsPerPixel, const GUID* deviceGuid,
                 bool wantZBuffer);
  HRESULT Rebuild();
  // Moves the window onto the chosen driver's monitor, before exclusive mode.
  HRESULT PlaceWindow();
  bool BuildFirstChoice();
  HRESULT SetMode();
  HRESULT BuildSurfaces();
  HRESULT BuildPalette();
  HRESULT BuildDevice();
  HRESULT BuildViewport();
  HRESULT SetupViewport();

  // Presentation and recovery.
  HRESULT RenderFrame();
  HRESULT ResetPalette();
  HRESULT EnterGdiMode();
  HRESULT LeaveGdiMode();
  HRESULT Pause(bool pause);
  HRESULT RestoreSurfaces();
  HRESULT GetViewRect(RECT* out) const;

  // Run-time change.
  HRESULT ChangeDriver(const GUID* driverGuid, DeviceInfo* device, ModeInfo* mode);
  HRESULT ChangeMode(DWORD width, DWORD height, DWORD bitsPerPixel);
  HRESULT ChangeDevice(const GUID* deviceGuid, ModeInfo* mode);
  void RebuildWithRecords(ModeInfo* mode, DeviceInfo* device);

  // The picture in a window (context_window.cpp).
  // Builds the other kind (window or full screen) in place of this one, as
  // a change of driver does: when that fails, the kind before is built
  // again and the failure returned.
  HRESULT SetWindowed(bool windowed);
  // The switch's halves: lower the layers of one kind, keeping the
  // DirectDraw object, and build the other kind on it.
  void LowerKind();
  HRESULT RaiseKind();
  // Builds everything again in the same kind: after the desktop's format
  // changed under a window. Fails (with nothing built) when the new format
  // cannot be rendered; the caller goes back to full screen then.
  HRESULT RebuildWindowed();
  // After the user moved or resized the window (or it was maximized or
  // restored): the place is kept, and the render target and z-buffer are
  // built again at a new client size; a failed rebuild goes back to the
  // size before.
  HRESULT WindowMoved();
  HRESULT SetNormalLevel();
  HRESULT PlaceWindowed();
  HRESULT SetDesktopFormat();
  HRESULT BuildWindowedSurfaces();
  HRESULT BuildRenderTarget(IDirectDrawSurface** out);
  HRESULT PresentWindowed();
};
