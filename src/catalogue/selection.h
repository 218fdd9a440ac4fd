#pragma once

#include "catalogue/catalogue.h"

extern const GUID PREFERRED_DRIVER_GUID;

// The display mode a start without a kept choice asks for, and the one a
// mode that cannot be set falls back to: 640 x 480 at 16 bits.
constexpr DWORD DEFAULT_MODE_WIDTH = 640;
constexpr DWORD DEFAULT_MODE_HEIGHT = 480;
constexpr DWORD DEFAULT_MODE_BITS = 16;
// IID_IDirect3DRGBDevice and IID_IDirect3DMMXDevice as DirectX 5 defines them.
extern const GUID RGB_DEVICE_GUID;
extern const GUID MMX_DEVICE_GUID;

DWORD DepthFlagFromBits(DWORD bits);
DWORD BitsFromDepthFlags(DWORD flags);
bool IsPalettized(const DDPIXELFORMAT* format);
bool IsModeCompatible(const ModeInfo* mode, const DeviceInfo* device);

// Lookups: the exact result is returned, the fallback written through the
// out pointer when one is given.
DriverInfo* FindDriver(const GUID* guid);
ModeInfo* FindMode(const DriverInfo* driver, DWORD width, DWORD height, DWORD bitsPerPixel,
                   ModeInfo** fallback);
DeviceInfo* FindDevice(const DriverInfo* driver, const GUID* guid, DeviceInfo** fallback);
ModeInfo* FindModeForDevice(const DriverInfo* driver, DWORD width, DWORD height,
                            DWORD bitsPerPixel, const DeviceInfo* device, ModeInfo** fallback);
DeviceInfo* FindDeviceForMode(const DriverInfo* driver, const GUID* guid, const ModeInfo* mode,
                              DeviceInfo** fallback);

// Choices: the exact result, or else the fallback.
ModeInfo* ChooseMode(const DriverInfo* driver, DWORD width, DWORD height, DWORD bitsPerPixel,
                     const DeviceInfo* device);
DeviceInfo* ChooseDevice(const DriverInfo* driver, const GUID* guid, const ModeInfo* mode);
bool ChooseDeviceAndMode(const DriverInfo* driver, const GUID* deviceGuid, DWORD width,
                         DWORD height, DWORD bitsPerPixel, ModeInfo** mode, DeviceInfo** device);
HRESULT ChooseInitial(DWORD width, DWORD height, DWORD bitsPerPixel, const GUID* deviceGuid,
                      DriverInfo** driver, ModeInfo** mode, DeviceInfo** device);
