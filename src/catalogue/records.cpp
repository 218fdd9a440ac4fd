/*
 * Answers questions about single catalogue records without changing them. Flags and size fields
 * are tested before the GUIDs, sizes and depths they vouch for are used, and a null record gets a
 * negative or empty answer. The selection code builds its searches on these tests.
 */
#include <cstring>

#include "catalogue/catalogue.h"

namespace {

bool SameGuid(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// The bit count means something only when the description says that it carries a pixel format of
// the known size.
bool HasPixelFormat(const DDSURFACEDESC& desc) {
  return desc.dwSize == CATALOGUE_SURFACEDESC_SIZE && (desc.dwFlags & DDSD_PIXELFORMAT) &&
         desc.ddpfPixelFormat.dwSize == sizeof(DDPIXELFORMAT);
}

}  // namespace

const GUID* DriverGuid(const DriverInfo* driver) {
  // Null is also how DirectDrawCreate is asked for the primary display. A null driver gives the
  // same result, so callers that must tell them apart check first.
  if (driver == nullptr || (driver->flags & DRIVER_PRIMARY)) return nullptr;
  return &driver->guid;
}

bool DriverMatches(const DriverInfo* driver, const GUID* guid) {
  if (driver == nullptr || !(driver->flags & DRIVER_VALID)) return false;
  if (guid == nullptr) return (driver->flags & DRIVER_PRIMARY) != 0;
  return SameGuid(driver->guid, *guid);
}

bool IsMonitorDriver(const DriverInfo* driver) {
  return driver != nullptr && driver->monitor != nullptr;
}

bool DeviceMatches(const DeviceInfo* device, const GUID* guid) {
  if (device == nullptr || guid == nullptr || !(device->flags & DEVICE_VALID)) return false;
  return SameGuid(device->guid, *guid);
}

bool IsHardwareDevice(const DeviceInfo* device) {
  // A device without hardware support reports no colour model in its hardware description.
  return device != nullptr && device->hardwareDesc.dcmColorModel != 0;
}

DWORD ModeBitsPerPixel(const ModeInfo* mode) {
  // Depth 0 has no depth flag, so IsModeCompatible refuses such a mode for every device.
  if (mode == nullptr || !HasPixelFormat(mode->surfaceDesc)) return 0;
  return mode->surfaceDesc.ddpfPixelFormat.dwRGBBitCount;
}

HRESULT GetModeParams(const ModeInfo* mode, DWORD* width, DWORD* height, DWORD* bitsPerPixel,
                      DWORD* refreshRate) {
  if (mode == nullptr) return E_FAIL;
  const DDSURFACEDESC& desc = mode->surfaceDesc;
  const DWORD needed = DDSD_WIDTH | DDSD_HEIGHT;
  // Both size flags must be set, and this is settled before the first write, so a failure changes
  // none of the outputs.
  if (!HasPixelFormat(desc) || (desc.dwFlags & needed) != needed) return E_FAIL;
  // A place the caller does not need may be left out.
  if (width != nullptr) *width = desc.dwWidth;
  if (height != nullptr) *height = desc.dwHeight;
  if (bitsPerPixel != nullptr) *bitsPerPixel = desc.ddpfPixelFormat.dwRGBBitCount;
  // Modes are enumerated without refresh rates, so the description's
  // refresh field means nothing here.
  if (refreshRate != nullptr) *refreshRate = 0;
  return 0;
}

bool ModeEquals(const ModeInfo* mode, DWORD width, DWORD height, DWORD bitsPerPixel) {
  if (mode == nullptr) return false;
  const DDSURFACEDESC& desc = mode->surfaceDesc;
  return desc.dwSize == CATALOGUE_SURFACEDESC_SIZE && desc.dwWidth == width &&
         desc.dwHeight == height && desc.ddpfPixelFormat.dwRGBBitCount == bitsPerPixel;
}
