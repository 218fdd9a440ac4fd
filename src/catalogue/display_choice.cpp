/*
 * Converts between catalogue records, which are pointers into the driver list, and a
 * self-contained value that can be kept after those records are freed. DescribeDisplayChoice
 * copies the identifying fields out, and FindDisplayChoice walks the list from g_firstDriver to
 * get live records back. The list must already be built: with an empty one, every search fails.
 */
#include "catalogue/display_choice.h"

#include "catalogue/selection.h"

namespace {

// A driver without a name counts as having an empty one, both when described and when searched
// for, so the two agree.
const char* NameOf(const DriverInfo* driver) {
  return driver->name != nullptr ? driver->name : "";
}

}  // namespace

bool DescribeDisplayChoice(const DriverInfo* driver, const DeviceInfo* device,
                           const ModeInfo* mode, DisplayChoice* out) {
  if (driver == nullptr || device == nullptr || mode == nullptr || out == nullptr) return false;
  // Filled locally and copied out at the end, so a failure leaves *out untouched. The window
  // fields stay zero here.
  DisplayChoice choice = {};
  if (FAILED(GetModeParams(mode, &choice.width, &choice.height, &choice.bitsPerPixel, nullptr))) {
    return false;
  }
  const char* name = NameOf(driver);
  // 63 characters and the zero just fit; 64 are refused, not cut, because a shortened name would
  // never match again.
  if (lstrlenA(name) >= static_cast<int>(DISPLAY_CHOICE_NAME_SIZE)) return false;
  lstrcpyA(choice.driverName, name);
  const GUID* driverGuid = DriverGuid(driver);
  choice.primaryDriver = driverGuid == nullptr;
  if (driverGuid != nullptr) choice.driverGuid = *driverGuid;
  choice.deviceGuid = device->guid;
  *out = choice;
  return true;
}

bool SameDisplayChoice(const DisplayChoice& a, const DisplayChoice& b) {
  return a.primaryDriver == b.primaryDriver &&
         (a.primaryDriver || IsEqualGUID(a.driverGuid, b.driverGuid)) &&
         lstrcmpA(a.driverName, b.driverName) == 0 && IsEqualGUID(a.deviceGuid, b.deviceGuid) &&
         a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel &&
         a.windowed == b.windowed && a.windowLeft == b.windowLeft && a.windowTop == b.windowTop &&
         a.windowWidth == b.windowWidth && a.windowHeight == b.windowHeight;
}

bool FindDisplayChoice(const DisplayChoice& choice, DriverInfo** driver, ModeInfo** mode,
                       DeviceInfo** device) {
  const GUID* driverGuid = choice.primaryDriver ? nullptr : &choice.driverGuid;
  DriverInfo* foundDriver = nullptr;
  for (DriverInfo* d = g_firstDriver; d != nullptr && foundDriver == nullptr; d = d->nextDriver) {
    if (DriverMatches(d, driverGuid) && lstrcmpA(NameOf(d), choice.driverName) == 0) {
      foundDriver = d;
    }
  }
  if (foundDriver == nullptr) return false;
  // The null fallback refuses a substitute device.
  DeviceInfo* foundDevice = FindDevice(foundDriver, &choice.deviceGuid, nullptr);
  if (foundDevice == nullptr) return false;
  // The exact result only: a mode of that size and depth that the device
  // renders.
  ModeInfo* foundMode = FindModeForDevice(foundDriver, choice.width, choice.height,
                                          choice.bitsPerPixel, foundDevice, nullptr);
  if (foundMode == nullptr) return false;
  *driver = foundDriver;
  *mode = foundMode;
  *device = foundDevice;
  return true;
}
