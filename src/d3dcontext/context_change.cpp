#include "catalogue/catalogue.h"
#include "catalogue/selection.h"
#include "d3dcontext/context.h"
#include "diag/result_codes.h"

// The way back after a failed mode or device change: what the failed build
// left (a primary surface, a back buffer, z-buffer or device) goes first, or
// the rebuild would overwrite the fields that hold it; then the mode, surface
// and device layers are built again with the given records. The results are
// not examined: the context is ready exactly when this rebuild succeeded.
void D3DContext::RebuildWithRecords(ModeInfo* mode, DeviceInfo* device) {
  FreeDevice();
  FreeSurfaces();
  modeInfo = mode;
  deviceInfo = device;
  SetMode();
  BuildSurfaces();
  BuildDevice();
}

HRESULT D3DContext::ChangeDriver(const GUID* driverGuid, DeviceInfo* device, ModeInfo* mode) {
  DriverInfo* newDriver = FindDriver(driverGuid);
  if (newDriver == nullptr) return APPERR_INVALIDPARAMS;

  const GUID* deviceGuid = device != nullptr       ? &device->guid
                           : deviceInfo != nullptr ? &deviceInfo->guid
                                                   : nullptr;
  DWORD width = DEFAULT_MODE_WIDTH, height = DEFAULT_MODE_HEIGHT, bitsPerPixel = DEFAULT_MODE_BITS;
  if (mode != nullptr) {
    DWORD refreshRate = 0;
    if (FAILED(GetModeParams(mode, &width, &height, &bitsPerPixel, &refreshRate))) {
      width = height = bitsPerPixel = 0;
    }
  }
  ModeInfo* newMode = nullptr;
  DeviceInfo* newDevice = nullptr;
  if (!ChooseDeviceAndMode(newDriver, deviceGuid, width, height, bitsPerPixel, &newMode,
                           &newDevice)) {
    return APPERR_GENERIC;
  }

  DriverInfo* oldDriver = driverInfo;
  ModeInfo* oldMode = modeInfo;
  DeviceInfo* oldDevice = deviceInfo;
  Teardown();
  driverInfo = newDriver;
  modeInfo = newMode;
  deviceInfo = newDevice;
  HRESULT hr = Rebuild();
  if (SUCCEEDED(hr)) {
    SendMessageA(window, WM_D3D_DRIVER_CHANGED, 0, 0);
    if (choiceChanged != nullptr) choiceChanged(this);
    return 0;
  }

  Teardown();
  driverInfo = oldDriver;
  modeInfo = oldMode;
  deviceInfo = oldDevice;
  Rebuild();
  return hr;
}

HRESULT D3DContext::ChangeMode(DWORD width, DWORD height, DWORD bitsPerPixel) {
  if (window == nullptr || !IsWindow(window)) return APPERR_NOT_INITIALIZED;
  ModeInfo* oldMode = modeInfo;
  DeviceInfo* oldDevice = deviceInfo;

  ModeInfo* newMode = FindMode(driverInfo, width, height, bitsPerPixel, nullptr);
  if (newMode == nullptr) return APPERR_INVALIDPARAMS;
  DeviceInfo* newDevice = nullptr;
  if (!IsModeCompatible(newMode, deviceInfo)) {
    DeviceInfo* fallback = nullptr;
    newDevice = FindDeviceForMode(driverInfo, deviceInfo != nullptr ? &deviceInfo->guid : nullptr,
                                  newMode, &fallback);
    if (newDevice == nullptr) newDevice = fallback;
    if (newDevice == nullptr) return APPERR_GENERIC;
  }

  // The display mode is replaced, not restored in between: the desktop
  // would otherwise flash up between the two modes.
  FreeDevice();
  FreeSurfaces();
  modeInfo = newMode;
  if (newDevice != nullptr) deviceInfo = newDevice;

  HRESULT hr = SetMode();
  if (SUCCEEDED(hr)) hr = BuildSurfaces();
  if (SUCCEEDED(hr)) hr = BuildDevice();
  if (SUCCEEDED(hr)) {
    SendMessageA(window, WM_D3D_MODE_CHANGED, 0, 0);
    if (choiceChanged != nullptr) choiceChanged(this);
    return 0;
  }

  RebuildWithRecords(oldMode, oldDevice);
  return hr;
}

HRESULT D3DContext::ChangeDevice(const GUID* deviceGuid, ModeInfo* mode) {
  if (deviceGuid == nullptr) return APPERR_INVALIDPARAMS;
  if (!IsReady() || backBuffer == nullptr) return APPERR_NOT_INITIALIZED;
  ModeInfo* oldMode = modeInfo;
  DeviceInfo* oldDevice = deviceInfo;

  DeviceInfo* newDevice = FindDevice(driverInfo, deviceGuid, nullptr);
  if (newDevice == nullptr) return APPERR_INVALIDPARAMS;
  ModeInfo* candidate = mode != nullptr ? mode : modeInfo;
  if (!IsModeCompatible(candidate, newDevice)) {
    DWORD width = 0, height = 0, bitsPerPixel = 0, refreshRate = 0;
    if (candidate == nullptr ||
        FAILED(GetModeParams(candidate, &width, &height, &bitsPerPixel, &refreshRate))) {
      width = height = bitsPerPixel = 0;
    }
    ModeInfo* fallback = nullptr;
    candidate = FindModeForDevice(driverInfo, width, height, bitsPerPixel, newDevice, &fallback);
    if (candidate == nullptr) candidate = fallback;
    if (candidate == nullptr) return APPERR_GENERIC;
  }
  bool modeChanges = candidate != modeInfo;

  FreeDevice();
  if (modeChanges) {
    FreeSurfaces();
    modeInfo = candidate;
  }
  deviceInfo = newDevice;

  if (modeChanges) {
    HRESULT hr = SetMode();
    if (SUCCEEDED(hr)) hr = BuildSurfaces();
    if (FAILED(hr)) {
      RebuildWithRecords(oldMode, oldDevice);
      return hr;
    }
  }

  HRESULT hr = BuildDevice();
  if (SUCCEEDED(hr)) {
    SendMessageA(window, WM_D3D_DEVICE_CHANGED, 0, 0);
    if (choiceChanged != nullptr) choiceChanged(this);
    return 0;
  }

  // Back to the previous device (and mode). The back buffer, z-buffer and
  // device the failed build left go first.
  if (modeChanges) {
    RebuildWithRecords(oldMode, oldDevice);
    return hr;
  }
  FreeDevice();
  deviceInfo = oldDevice;
  BuildDevice();
  return hr;
}
