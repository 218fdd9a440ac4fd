/*
 * Takes the context's layers down, builds its DirectDraw object, and picks driver, device and mode
 * again from a fresh catalogue. Teardown runs from the top layer to the bottom: viewport, device,
 * surfaces, display mode, then the DirectDraw object. The free methods test their pointers or
 * clear plain state, so they also serve a build that stopped halfway. The bits in readyFlags
 * record which layers stand, and each layer's bit is cleared before its objects go.
 */
#include "catalogue/catalogue.h"
#include "catalogue/selection.h"
#include "base/com_release.h"
#include "d3dcontext/context.h"
#include "d3dcontext/context_alloc.h"
#include "base/platform.h"
#include "diag/result_codes.h"
#include "scene/scene.h"

HRESULT D3DContext::Teardown() {
  // Every layer of the kind, then the DirectDraw object.
  LowerKind();
  // LowerKind has already freed the object if the display mode would not go back, so this can be
  // the second call in a row.
  FreeDirectDraw();
  return 0;
}

void D3DContext::Destroy() {
  // Must run before the fields are cleared: it sends the detach message to window and has scene
  // release its device objects.
  Teardown();
  driverInfo = nullptr;
  modeInfo = nullptr;
  deviceInfo = nullptr;
  window = nullptr;
  scene = nullptr;
}

HRESULT D3DContext::Reselect() {
  HRESULT hr = BuildCatalogue();
  if (FAILED(hr)) return hr;

  const GUID* driverGuid = driverInfo != nullptr ? DriverGuid(driverInfo) : nullptr;
  const GUID* deviceGuid = deviceInfo != nullptr ? &deviceInfo->guid : nullptr;
  DriverInfo* driver = FindDriver(driverGuid);
  if (driver == nullptr) return APPERR_INVALIDPARAMS;

  DWORD width = 0, height = 0, bitsPerPixel = 0, refreshRate = 0;
  if (modeInfo != nullptr &&
      FAILED(GetModeParams(modeInfo, &width, &height, &bitsPerPixel, &refreshRate))) {
    // A failed call may have filled in some values, so none of them reaches the choice below.
    width = height = bitsPerPixel = 0;
  }
  ModeInfo* mode = nullptr;
  DeviceInfo* device = nullptr;
  if (!ChooseDeviceAndMode(driver, deviceGuid, width, height, bitsPerPixel, &mode, &device)) {
    return APPERR_GENERIC;
  }
  // The three fields change together and only after every step has succeeded; an early return
  // leaves the previous choice in place.
  driverInfo = driver;
  modeInfo = mode;
  deviceInfo = device;
  return 0;
}

HRESULT D3DContext::BuildDirectDraw() {
  buildStep = BUILD_DIRECTDRAW;
  if (driverInfo == nullptr) {
    driverInfo = FindDriver(nullptr);
    if (driverInfo == nullptr) return APPERR_NOT_INITIALIZED;
  }

  // A failed call may have written anything into its field, and FreeDirectDraw
  // releases the fields: CheckCreated empties them first.
  HRESULT hr = CheckCreated(
      g_platform.DirectDrawCreate(const_cast<GUID*>(DriverGuid(driverInfo)), &directDraw, nullptr),
      directDraw);
  if (FAILED(hr)) {
    FreeDirectDraw();
    return hr;
  }
  buildStep = BUILD_DIRECTX5;
  hr = CheckCreated(
      directDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&directDraw2)),
      directDraw2);
  if (FAILED(hr)) {
    g_platform.MessageBoxA(window, "This app requires DirectX 5.0", "Error", MB_OK);
    FreeDirectDraw();
    return hr;
  }
  buildStep = BUILD_DIRECT3D;
  hr = CheckCreated(
      directDraw2->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&direct3D)), direct3D);
  if (FAILED(hr)) {
    FreeDirectDraw();
    return hr;
  }
  // Set only once all three interfaces exist; each failure above releases those already obtained.
  readyFlags |= READY_DIRECTDRAW;
  return 0;
}

HRESULT D3DContext::FreeDirectDraw() {
  readyFlags &= ~READY_DIRECTDRAW;
  ReleaseField(direct3D);
  ReleaseField(directDraw2);
  ReleaseField(directDraw);
  return 0;
}

HRESULT D3DContext::SetExclusiveLevel() {
  buildStep = BUILD_EXCLUSIVE;
  if (window == nullptr || !IsWindow(window)) return APPERR_NOT_INITIALIZED;
  if (directDraw2 == nullptr) return APPERR_NOT_INITIALIZED;
  // SetNormalLevel also gives the window its style and place, which the exclusive path does not
  // do.
  if (IsWindowed()) return SetNormalLevel();
  HRESULT hr = directDraw2->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
  return FAILED(hr) ? hr : 0;
}

HRESULT D3DContext::RestoreMode() {
  readyFlags &= ~READY_MODE;
  viewRect = {0, 0, 0, 0};
  // A window sets no display mode, so it has none to give back.
  if (directDraw2 == nullptr || IsWindowed()) return 0;
  HRESULT hr = directDraw2->RestoreDisplayMode();
  return FAILED(hr) ? hr : 0;
}

HRESULT D3DContext::FreeSurfaces() {
  readyFlags &= ~READY_SURFACES;
  FreePalette();
  ReleaseField(clipper);
  ReleaseField(primary);
  // With an empty rectangle PresentWindowed finds no overlap and draws nothing.
  primaryRect = {0, 0, 0, 0};
  return 0;
}

HRESULT D3DContext::FreePalette() {
  ReleaseField(palette);
  FreePaletteEntries(renderEntries);
  renderEntries = nullptr;
  FreePaletteEntries(systemEntries);
  systemEntries = nullptr;
  paletteCount = 0;
  // A palette built again starts with the rendering colours.
  renderPaletteOwed = false;
  return 0;
}

HRESULT D3DContext::FreeDevice() {
  // The scene's textures and materials belong to the device: they go first.
  if (scene != nullptr) scene->ReleaseDeviceObjects();
  // The viewport goes while device is still set, because FreeViewport must detach it from the
  // device before releasing it.
  FreeViewport();
  readyFlags &= ~READY_DEVICE;
  ReleaseField(device);
  if (zBuffer != nullptr) {
    // The z-buffer is detached while the back buffer still exists, hence before either is
    // released.
    if (backBuffer != nullptr) backBuffer->DeleteAttachedSurface(0, zBuffer);
    ReleaseField(zBuffer);
  }
  ReleaseField(backBuffer);
  return 0;
}

HRESULT D3DContext::FreeViewport() {
  readyFlags &= ~READY_VIEWPORT;
  if (viewport != nullptr) {
    if (device != nullptr) device->DeleteViewport(viewport);
    ReleaseField(viewport);
  }
  return 0;
}

HRESULT D3DContext::AttachScene(D3DScene* newScene) {
  if (newScene == nullptr) return E_INVALIDARG;
  scene = newScene;
  scene->Attach(this);
  // Before the build is complete there is no device to make the scene's objects on.
  if (IsReady()) scene->InitDeviceObjects();
  return 0;
}
