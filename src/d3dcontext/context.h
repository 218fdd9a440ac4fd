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
  IDirectDrawPalette* palette = nullptr;
  DWORD paletteCount = 0;
  PALETTEENTRY* systemEntries = nullptr;
  PALETTEENTRY* renderEntries = nullptr;
  IDirectDrawSurface* backBuffer = nullptr;
  IDirectDrawSurface* zBuffer = nullptr;
  IDirect3DDevice2* device = nullptr;
  IDirect3DViewport2* viewport = nullptr;
  RECT viewRect = {0, 0, 0, 0};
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
};
