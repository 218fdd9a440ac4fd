/*
 * Picks a driver, device and mode from the catalogue, falling back to a substitute when the wanted
 * one is missing. The Find functions return the exact match and hand the substitute back
 * separately, so a caller can tell the two apart; the Choose functions merge them into one answer.
 * ChooseInitial ties this together: it builds the catalogue, picks a driver, then a device, then a
 * mode that device can render. The results point at records the catalogue owns, so they are valid
 * only until it is freed.
 */
#include "catalogue/selection.h"

#include <cstring>

#include "diag/result_codes.h"

const GUID PREFERRED_DRIVER_GUID = {
    0x3A0CFD01, 0x9320, 0x11CF, {0xAC, 0xA1, 0x00, 0xA0, 0x24, 0x13, 0xC2, 0xE2}};
const GUID RGB_DEVICE_GUID = {
    0xA4665C60, 0x2673, 0x11CF, {0xA3, 0x1A, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
const GUID MMX_DEVICE_GUID = {
    0x881949A1, 0xD6F3, 0x11D0, {0x89, 0xAB, 0x00, 0xA0, 0xC9, 0x05, 0x41, 0x29}};

namespace {

// Pairs a depth in bits per pixel with the DirectDraw flag that stands for it in a device's depth
// mask.
struct DepthFlag {
  DWORD bits;
  DWORD flag;
};

// Smallest depth first: BitsFromDepthFlags relies on this order.
constexpr DepthFlag DEPTH_FLAGS[] = {
    {1, DDBD_1}, {2, DDBD_2}, {4, DDBD_4}, {8, DDBD_8}, {16, DDBD_16}, {24, DDBD_24}, {32, DDBD_32},
};

constexpr DWORD DEFAULT_FALLBACK_BITS = 8;

bool SameGuid(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// Lets callers pass a null place when they want no substitute. Calls that store nullptr must name
// Record, since it cannot be deduced from a bare nullptr.
template <class Record>
void SetFallback(Record** place, Record* value) {
  if (place != nullptr) *place = value;
}

}  // namespace

// Only listed depths have a flag. Another one, such as 15, gives 0, which matches no mask, so
// IsModeCompatible then rejects the mode for every device.
DWORD DepthFlagFromBits(DWORD bits) {
  for (const DepthFlag& entry : DEPTH_FLAGS) {
    if (entry.bits == bits) return entry.flag;
  }
  return 0;
}

// With several flags set the smallest depth wins: DDBD_16 | DDBD_32 gives 16. No known flag gives
// 0.
DWORD BitsFromDepthFlags(DWORD flags) {
  for (const DepthFlag& entry : DEPTH_FLAGS) {
    if (flags & entry.flag) return entry.bits;
  }
  return 0;
}

bool IsPalettized(const DDPIXELFORMAT* format) {
  // DDPF_PALETTEINDEXEDTO8 indexes into an 8-bit palette but is not itself
  // a palette format the primary surface needs a palette for.
  constexpr DWORD PALETTE_FLAGS =
      DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8;
  return format != nullptr && (format->dwFlags & PALETTE_FLAGS) != 0;
}

// Tests the mode's depth against the description that applies to the device: the hardware one for
// a hardware device, otherwise the emulation one. Size plays no part, so a 16-bit mode of any size
// passes when the mask holds DDBD_16.
bool IsModeCompatible(const ModeInfo* mode, const DeviceInfo* device) {
  if (device == nullptr) return false;
  const DWORD flag = DepthFlagFromBits(ModeBitsPerPixel(mode));
  const D3DDEVICEDESC& desc =
      IsHardwareDevice(device) ? device->hardwareDesc : device->emulationDesc;
  return (desc.dwDeviceRenderBitDepth & flag) != 0;
}

// One pass looks for the match and notes the substitutes on the way. Without a match the preferred
// driver comes first, then the primary one, then the head of the list, so the result is null only
// when the list is empty.
DriverInfo* FindDriver(const GUID* guid) {
  DriverInfo* preferred = nullptr;
  DriverInfo* primary = nullptr;
  for (DriverInfo* driver = g_firstDriver; driver != nullptr; driver = driver->nextDriver) {
    if (DriverMatches(driver, guid)) return driver;
    if (preferred == nullptr && DriverMatches(driver, &PREFERRED_DRIVER_GUID)) preferred = driver;
    if (primary == nullptr && (driver->flags & DRIVER_PRIMARY)) primary = driver;
  }
  if (preferred != nullptr) return preferred;
  if (primary != nullptr) return primary;
  return g_firstDriver;
}

// The substitute is the default size at 8 bits if the driver has it, otherwise its first mode.
// Depth support is not checked, as no device is known here. An exact match ends the walk early, so
// the substitute then reflects only the modes before it and matters only when the result is null.
ModeInfo* FindMode(const DriverInfo* driver, DWORD width, DWORD height, DWORD bitsPerPixel,
                   ModeInfo** fallback) {
  SetFallback<ModeInfo>(fallback, nullptr);
  if (driver == nullptr) return nullptr;
  ModeInfo* substitute = driver->firstMode;
  ModeInfo* exact = nullptr;
  for (ModeInfo* mode = driver->firstMode; mode != nullptr; mode = mode->nextMode) {
    if (ModeEquals(mode, width, height, bitsPerPixel)) {
      exact = mode;
      break;
    }
    if (ModeEquals(mode, DEFAULT_MODE_WIDTH, DEFAULT_MODE_HEIGHT, DEFAULT_FALLBACK_BITS)) substitute = mode;
  }
  SetFallback(fallback, substitute);
  return exact;
}

// The substitute is the first hardware device, then the RGB one, then the MMX one, then whatever
// is listed first. It is null only when the driver is null or has no devices.
DeviceInfo* FindDevice(const DriverInfo* driver, const GUID* guid, DeviceInfo** fallback) {
  SetFallback<DeviceInfo>(fallback, nullptr);
  if (driver == nullptr) return nullptr;
  DeviceInfo* hardware = nullptr;
  DeviceInfo* rgb = nullptr;
  DeviceInfo* mmx = nullptr;
  DeviceInfo* exact = nullptr;
  for (DeviceInfo* device = driver->firstDevice; device != nullptr; device = device->nextDevice) {
    if (DeviceMatches(device, guid)) {
      exact = device;
      break;
    }
    if (hardware == nullptr && IsHardwareDevice(device)) hardware = device;
    if (rgb == nullptr && SameGuid(device->guid, RGB_DEVICE_GUID)) rgb = device;
    if (mmx == nullptr && SameGuid(device->guid, MMX_DEVICE_GUID)) mmx = device;
  }
  DeviceInfo* substitute = hardware;
  if (substitute == nullptr) substitute = rgb;
  if (substitute == nullptr) substitute = mmx;
  if (substitute == nullptr) substitute = driver->firstDevice;
  SetFallback(fallback, substitute);
  return exact;
}

// Unlike FindMode, the substitute is the last mode in the list that the device can render, not a
// default size. With 640x480x8, 640x480x16 and 800x600x16 listed and a device that renders only 16
// bits, asking for 1024x768x16 returns null and leaves 800x600x16 as the substitute.
ModeInfo* FindModeForDevice(const DriverInfo* driver, DWORD width, DWORD height, DWORD bitsPerPixel,
                            const DeviceInfo* device, ModeInfo** fallback) {
  SetFallback<ModeInfo>(fallback, nullptr);
  if (driver == nullptr || device == nullptr) return nullptr;
  ModeInfo* substitute = nullptr;
  for (ModeInfo* mode = driver->firstMode; mode != nullptr; mode = mode->nextMode) {
    const bool compatible = IsModeCompatible(mode, device);
    if (ModeEquals(mode, width, height, bitsPerPixel)) {
      if (compatible) {
        SetFallback(fallback, substitute);
        return mode;
      }
      // The size asked for, at a depth the device cannot draw: not a
      // substitute either.
      continue;
    }
    if (compatible) substitute = mode;
  }
  SetFallback(fallback, substitute);
  return nullptr;
}

// The mirror of FindModeForDevice: the mode is fixed and the device varies. A device with the
// right GUID that cannot render the mode is passed over, and the substitute is the last other
// device that can, with no preference for hardware.
DeviceInfo* FindDeviceForMode(const DriverInfo* driver, const GUID* guid, const ModeInfo* mode,
                              DeviceInfo** fallback) {
  SetFallback<DeviceInfo>(fallback, nullptr);
  if (driver == nullptr || mode == nullptr) return nullptr;
  DeviceInfo* substitute = nullptr;
  for (DeviceInfo* device = driver->firstDevice; device != nullptr; device = device->nextDevice) {
    const bool compatible = IsModeCompatible(mode, device);
    if (DeviceMatches(device, guid)) {
      if (compatible) {
        SetFallback(fallback, substitute);
        return device;
      }
      continue;
    }
    if (compatible) substitute = device;
  }
  SetFallback(fallback, substitute);
  return nullptr;
}

// Without a device the choice ignores what can be rendered. With one, the result is null when the
// device can render none of the driver's modes.
ModeInfo* ChooseMode(const DriverInfo* driver, DWORD width, DWORD height, DWORD bitsPerPixel,
                     const DeviceInfo* device) {
  if (driver == nullptr) return nullptr;
  ModeInfo* fallback = nullptr;
  ModeInfo* exact = device != nullptr
                        ? FindModeForDevice(driver, width, height, bitsPerPixel, device, &fallback)
                        : FindMode(driver, width, height, bitsPerPixel, &fallback);
  return exact != nullptr ? exact : fallback;
}

DeviceInfo* ChooseDevice(const DriverInfo* driver, const GUID* guid, const ModeInfo* mode) {
  if (driver == nullptr) return nullptr;
  DeviceInfo* fallback = nullptr;
  DeviceInfo* exact = mode != nullptr ? FindDeviceForMode(driver, guid, mode, &fallback)
                                      : FindDevice(driver, guid, &fallback);
  return exact != nullptr ? exact : fallback;
}

// The device is settled first and the mode is then fitted to it, so an unsuitable mode gives way,
// never the device. This fails if the chosen device can render no mode, even when another device
// could. The outputs are written only on success.
bool ChooseDeviceAndMode(const DriverInfo* driver, const GUID* deviceGuid, DWORD width,
                         DWORD height, DWORD bitsPerPixel, ModeInfo** mode, DeviceInfo** device) {
  if (driver == nullptr || mode == nullptr || device == nullptr) return false;
  DeviceInfo* deviceFallback = nullptr;
  DeviceInfo* chosenDevice = FindDevice(driver, deviceGuid, &deviceFallback);
  if (chosenDevice == nullptr) chosenDevice = deviceFallback;
  if (chosenDevice == nullptr) return false;

  // One unknown value makes the whole request a default one.
  if (width == 0 || height == 0 || bitsPerPixel == 0) {
    // So 800x600 with depth 0 does not keep its size.
    width = DEFAULT_MODE_WIDTH;
    height = DEFAULT_MODE_HEIGHT;
    bitsPerPixel = DEFAULT_MODE_BITS;
  }
  ModeInfo* modeFallback = nullptr;
  ModeInfo* chosenMode =
      FindModeForDevice(driver, width, height, bitsPerPixel, chosenDevice, &modeFallback);
  if (chosenMode == nullptr) chosenMode = modeFallback;
  if (chosenMode == nullptr) return false;

  *mode = chosenMode;
  *device = chosenDevice;
  return true;
}

HRESULT ChooseInitial(DWORD width, DWORD height, DWORD bitsPerPixel, const GUID* deviceGuid,
                      DriverInfo** driver, ModeInfo** mode, DeviceInfo** device) {
  if (driver == nullptr || mode == nullptr || device == nullptr) return APPERR_INVALIDPARAMS;
  // Must come before any search, since the searches only read the list. Once the catalogue is
  // built this returns at once, so repeated calls are cheap.
  HRESULT hr = BuildCatalogue();
  if (FAILED(hr)) return hr;
  // When the preferred driver is absent, FindDriver falls back to the primary one, so null here
  // means an empty list.
  DriverInfo* chosenDriver = FindDriver(&PREFERRED_DRIVER_GUID);
  if (chosenDriver == nullptr) return APPERR_INVALIDPARAMS;
  ModeInfo* chosenMode = nullptr;
  DeviceInfo* chosenDevice = nullptr;
  if (!ChooseDeviceAndMode(chosenDriver, deviceGuid, width, height, bitsPerPixel, &chosenMode,
                           &chosenDevice)) {
    return APPERR_GENERIC;
  }
  *driver = chosenDriver;
  *mode = chosenMode;
  *device = chosenDevice;
  return 0;
}
