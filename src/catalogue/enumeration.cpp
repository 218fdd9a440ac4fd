#include "catalogue/enumeration.h"

#include <cstring>
#include <new>

#include "base/com_release.h"
#include "base/platform.h"
#include "diag/result_codes.h"

bool g_catalogueBuilt = false;
DWORD g_driverCount = 0;
DriverInfo* g_firstDriver = nullptr;
DriverInfo* g_lastDriver = nullptr;

namespace {

// The four lists differ only in their record type and link names.
template <class Record>
HRESULT AppendToList(Record*& first, Record*& last, DWORD& count, Record* record,
                     Record* Record::*prev, Record* Record::*next) {
  if (record == nullptr) return E_INVALIDARG;
  record->*prev = last;
  record->*next = nullptr;
  if (last != nullptr) last->*next = record;
  last = record;
  if (first == nullptr) first = record;
  ++count;
  return 0;
}

// An owned copy of exactly the text's length; "UNKNOWN" stands in for an
// absent text. Null when memory runs out: the field then stays empty.
char* CopyText(const char* text) {
  if (text == nullptr) text = "UNKNOWN";
  const size_t length = std::strlen(text) + 1;
  char* copy = new (std::nothrow) char[length];
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}

void ReplaceText(char*& field, const char* text) {
  delete[] field;
  field = CopyText(text);
}

// Mode and texture-format records have the same shape and are copied the
// same way; only the list they go into differs.
template <class Record, class Owner>
HRESULT AddSurfaceDesc(LPDDSURFACEDESC desc, void* context, Record* (*allocate)()) {
  auto* record = static_cast<EnumerationRecord*>(context);
  if (record == nullptr || record->owner == nullptr) return DDENUMRET_OK;
  // A description of another size cannot be read safely; what was listed
  // before it stays and the caller's count check decides.
  if (desc == nullptr || desc->dwSize != CATALOGUE_SURFACEDESC_SIZE) return DDENUMRET_CANCEL;
  Record* entry = allocate();
  if (entry == nullptr) return DDENUMRET_OK;
  std::memcpy(&entry->surfaceDesc, desc, CATALOGUE_SURFACEDESC_SIZE);
  if (FAILED(AppendRecord(static_cast<Owner*>(record->owner), entry))) {
    delete entry;
    return DDENUMRET_OK;
  }
  ++record->addedCount;
  return DDENUMRET_OK;
}

template <class Record>
void FreeList(Record*& first, Record*& last, Record* Record::*next, void (*freeOne)(Record*)) {
  Record* record = first;
  while (record != nullptr) {
    Record* following = record->*next;
    freeOne(record);
    record = following;
  }
  first = nullptr;
  last = nullptr;
}

void DeleteMode(ModeInfo* mode) {
  delete mode;
}
void DeleteFormat(TextureFormatInfo* format) {
  delete format;
}

void DropFormats(DeviceInfo* device) {
  FreeList(device->firstFormat, device->lastFormat, &TextureFormatInfo::nextFormat, DeleteFormat);
  device->formatCount = 0;
}

}  // namespace

HRESULT AppendRecord(DriverInfo* record) {
  return AppendToList(g_firstDriver, g_lastDriver, g_driverCount, record, &DriverInfo::prevDriver,
                      &DriverInfo::nextDriver);
}

HRESULT AppendRecord(DriverInfo* driver, ModeInfo* record) {
  if (driver == nullptr) return E_INVALIDARG;
  return AppendToList(driver->firstMode, driver->lastMode, driver->modeCount, record,
                      &ModeInfo::prevMode, &ModeInfo::nextMode);
}

HRESULT AppendRecord(DriverInfo* driver, DeviceInfo* record) {
  if (driver == nullptr) return E_INVALIDARG;
  return AppendToList(driver->firstDevice, driver->lastDevice, driver->deviceCount, record,
                      &DeviceInfo::prevDevice, &DeviceInfo::nextDevice);
}

HRESULT AppendRecord(DeviceInfo* device, TextureFormatInfo* record) {
  if (device == nullptr) return E_INVALIDARG;
  return AppendToList(device->firstFormat, device->lastFormat, device->formatCount, record,
                      &TextureFormatInfo::prevFormat, &TextureFormatInfo::nextFormat);
}

DriverInfo* NewDriverInfo() {
  auto* driver = new (std::nothrow) DriverInfo{};
  if (driver == nullptr) return nullptr;
  driver->hardwareCaps.dwSize = CATALOGUE_CAPS_SIZE;
  driver->emulationCaps.dwSize = CATALOGUE_CAPS_SIZE;
  return driver;
}

DeviceInfo* NewDeviceInfo() {
  auto* device = new (std::nothrow) DeviceInfo{};
  if (device == nullptr) return nullptr;
  device->hardwareDesc.dwSize = CATALOGUE_DEVICEDESC_SIZE;
  device->emulationDesc.dwSize = CATALOGUE_DEVICEDESC_SIZE;
  return device;
}

ModeInfo* NewModeInfo() {
  auto* mode = new (std::nothrow) ModeInfo{};
  if (mode != nullptr) mode->surfaceDesc.dwSize = CATALOGUE_SURFACEDESC_SIZE;
  return mode;
}

TextureFormatInfo* NewTextureFormatInfo() {
  auto* format = new (std::nothrow) TextureFormatInfo{};
  if (format != nullptr) format->surfaceDesc.dwSize = CATALOGUE_SURFACEDESC_SIZE;
  return format;
}

void FreeDeviceInfo(DeviceInfo* device) {
  if (device == nullptr) return;
  DropFormats(device);
  delete[] device->description;
  delete[] device->name;
  delete device;
}

void FreeDriverInfo(DriverInfo* driver) {
  if (driver == nullptr) return;
  FreeList(driver->firstMode, driver->lastMode, &ModeInfo::nextMode, DeleteMode);
  FreeList(driver->firstDevice, driver->lastDevice, &DeviceInfo::nextDevice, FreeDeviceInfo);
  delete[] driver->name;
  delete[] driver->description;
  delete driver;
}

void FreeCatalogue() {
  FreeList(g_firstDriver, g_lastDriver, &DriverInfo::nextDriver, FreeDriverInfo);
  g_driverCount = 0;
  g_catalogueBuilt = false;
}

HRESULT WINAPI ModeCallback(LPDDSURFACEDESC desc, LPVOID context) {
  return AddSurfaceDesc<ModeInfo, DriverInfo>(desc, context, NewModeInfo);
}

HRESULT WINAPI TextureFormatCallback(DDSURFACEDESC* desc, void* context) {
  return AddSurfaceDesc<TextureFormatInfo, DeviceInfo>(desc, context, NewTextureFormatInfo);
}

HRESULT ListDisplayModes(DriverInfo* driver, IDirectDraw2* directDraw2) {
  if (driver == nullptr) return APPERR_INVALIDPARAMS;
  if (driver->flags & DRIVER_MODES_LISTED) return 0;
  if (directDraw2 == nullptr) return APPERR_INVALIDPARAMS;
  EnumerationRecord record{0, driver};
  // Flags 0: one entry per size and depth, without refresh rates.
  HRESULT hr = directDraw2->EnumDisplayModes(0, nullptr, &record, ModeCallback);
  if (FAILED(hr)) return hr;
  if (record.addedCount == 0 || record.addedCount != driver->modeCount) return APPERR_GENERIC;
  driver->flags |= DRIVER_MODES_LISTED;
  return 0;
}

HRESULT LoadDeviceInfo(DeviceInfo* device, const GUID* guid, const char* description,
                       const char* name, const D3DDEVICEDESC* hardwareDesc,
                       const D3DDEVICEDESC* emulationDesc) {
  if (device == nullptr || guid == nullptr) return E_INVALIDARG;
  device->guid = *guid;
  ReplaceText(device->description, description);
  ReplaceText(device->name, name);
  // Later runtimes hand out larger descriptions; the catalogue keeps the
  // DirectX 5 part and says so in the size field.
  if (hardwareDesc != nullptr) {
    std::memcpy(&device->hardwareDesc, hardwareDesc, CATALOGUE_DEVICEDESC_SIZE);
    device->hardwareDesc.dwSize = CATALOGUE_DEVICEDESC_SIZE;
  }
  if (emulationDesc != nullptr) {
    std::memcpy(&device->emulationDesc, emulationDesc, CATALOGUE_DEVICEDESC_SIZE);
    device->emulationDesc.dwSize = CATALOGUE_DEVICEDESC_SIZE;
  }
  device->formatCount = 0;
  device->flags &= ~DEVICE_FORMATS_LISTED;
  device->flags |= DEVICE_VALID;
  return 0;
}

HRESULT WINAPI DeviceCallback(GUID* guid, char* description, char* name,
                              D3DDEVICEDESC* hardwareDesc, D3DDEVICEDESC* emulationDesc,
                              void* context) {
  auto* record = static_cast<EnumerationRecord*>(context);
  if (record == nullptr || record->owner == nullptr) return D3DENUMRET_OK;
  DeviceInfo* device = NewDeviceInfo();
  if (device == nullptr) return D3DENUMRET_OK;
  if (FAILED(LoadDeviceInfo(device, guid, description, name, hardwareDesc, emulationDesc)) ||
      FAILED(AppendRecord(static_cast<DriverInfo*>(record->owner), device))) {
    FreeDeviceInfo(device);
    return D3DENUMRET_OK;
  }
  ++record->addedCount;
  return D3DENUMRET_OK;
}

HRESULT ListDevices(DriverInfo* driver, IDirect3D2* direct3D2) {
  if (driver == nullptr) return APPERR_INVALIDPARAMS;
  if (driver->flags & DRIVER_DEVICES_LISTED) return 0;
  if (direct3D2 == nullptr) return APPERR_INVALIDPARAMS;
  EnumerationRecord record{0, driver};
  HRESULT hr = direct3D2->EnumDevices(DeviceCallback, &record);
  if (FAILED(hr)) return hr;
  if (record.addedCount == 0 || record.addedCount != driver->deviceCount) return APPERR_GENERIC;
  driver->flags |= DRIVER_DEVICES_LISTED;
  return 0;
}

HRESULT ListTextureFormats(DeviceInfo* device, IDirect3DDevice2* direct3DDevice) {
  if (device == nullptr) return APPERR_INVALIDPARAMS;
  if (device->flags & DEVICE_FORMATS_LISTED) return 0;
  if (direct3DDevice == nullptr) return APPERR_INVALIDPARAMS;
  // Every device build lists the formats until one listing succeeds: each
  // starts from an empty list, and one that fails leaves nothing behind, or
  // the next would append the whole set again and fail its count check.
  DropFormats(device);
  EnumerationRecord record{0, device};
  HRESULT hr = direct3DDevice->EnumTextureFormats(TextureFormatCallback, &record);
  if (SUCCEEDED(hr) && (record.addedCount == 0 || record.addedCount != device->formatCount)) {
    hr = APPERR_GENERIC;
  }
  if (FAILED(hr)) {
    DropFormats(device);
    return hr;
  }
  device->flags |= DEVICE_FORMATS_LISTED;
  return 0;
}

namespace {

// The steps that need the driver's interfaces; the caller releases them
// whether or not a step failed, so an out-pointer a failed call left is
// emptied first (CheckCreated).
HRESULT QueryDriver(DriverInfo* driver, IDirectDraw*& directDraw, IDirectDraw2*& directDraw2,
                    IDirect3D2*& direct3D2) {
  // DirectDrawCreate's parameter is not const, but it only reads the GUID.
  HRESULT hr = CheckCreated(
      g_platform.DirectDrawCreate(const_cast<GUID*>(DriverGuid(driver)), &directDraw, nullptr),
      directDraw);
  if (FAILED(hr)) return hr;
  hr = CheckCreated(
      directDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&directDraw2)),
      directDraw2);
  if (FAILED(hr)) return hr;
  hr = CheckCreated(
      directDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&direct3D2)), direct3D2);
  if (FAILED(hr)) return hr;

  driver->hardwareCaps.dwSize = CATALOGUE_CAPS_SIZE;
  driver->emulationCaps.dwSize = CATALOGUE_CAPS_SIZE;
  // The DirectX 5 layout is a prefix of the header's DDCAPS; the size
  // field tells DirectDraw how much to fill.
  hr = directDraw2->GetCaps(reinterpret_cast<DDCAPS*>(&driver->hardwareCaps),
                            reinterpret_cast<DDCAPS*>(&driver->emulationCaps));
  if (FAILED(hr)) return hr;

  driver->modeCount = 0;
  driver->flags &= ~DRIVER_MODES_LISTED;
  hr = ListDisplayModes(driver, directDraw2);
  if (FAILED(hr)) return hr;

  driver->deviceCount = 0;
  driver->flags &= ~DRIVER_DEVICES_LISTED;
  return ListDevices(driver, direct3D2);
}

}  // namespace

HRESULT LoadDriverInfo(DriverInfo* driver, GUID* guid, const char* name, const char* description) {
  if (driver == nullptr) return E_INVALIDARG;
  if (driver->flags & DRIVER_VALID) return 0;
  if (guid != nullptr) {
    driver->guid = *guid;
  } else {
    driver->flags |= DRIVER_PRIMARY;
  }
  ReplaceText(driver->name, name);
  ReplaceText(driver->description, description);

  IDirectDraw* directDraw = nullptr;
  IDirectDraw2* directDraw2 = nullptr;
  IDirect3D2* direct3D2 = nullptr;
  HRESULT hr = QueryDriver(driver, directDraw, directDraw2, direct3D2);
  if (SUCCEEDED(hr)) {
    driver->flags |= DRIVER_VALID;
    hr = 0;
  }
  // The catalogue keeps no interface.
  ReleaseField(direct3D2);
  ReleaseField(directDraw2);
  ReleaseField(directDraw);
  return hr;
}

namespace {

// Lists one driver, on 'monitor' (null: on no monitor of its own).
void AddDriver(GUID* guid, const char* description, const char* name, EnumerationRecord* record,
               HMONITOR monitor, const RECT& monitorRect) {
  DriverInfo* driver = NewDriverInfo();
  if (driver == nullptr) return;
  driver->monitor = monitor;
  driver->monitorRect = monitorRect;
  // A driver that cannot be used is left out quietly; the others may serve.
  if (FAILED(LoadDriverInfo(driver, guid, name, description)) || FAILED(AppendRecord(driver))) {
    FreeDriverInfo(driver);
    return;
  }
  if (record != nullptr) ++record->addedCount;
}

}  // namespace

BOOL WINAPI DriverCallback(GUID* guid, LPSTR description, LPSTR name, LPVOID context) {
  AddDriver(guid, description, name, static_cast<EnumerationRecord*>(context), nullptr,
            RECT{0, 0, 0, 0});
  return DDENUMRET_OK;
}

BOOL WINAPI DriverCallbackEx(GUID* guid, LPSTR description, LPSTR name, LPVOID context,
                             HMONITOR monitor) {
  auto* record = static_cast<EnumerationRecord*>(context);
  // The primary display driver (no GUID) and a driver without a monitor
  // (an add-on card with a screen of its own) are listed as always.
  if (guid == nullptr || monitor == nullptr) {
    DriverCallback(guid, description, name, context);
    return DDENUMRET_OK;
  }
  // The primary monitor's own driver is the primary display driver again
  // (Wine reports it even with one monitor): it is listed once, as that.
  const HMONITOR primary = g_platform.MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (monitor == primary) return DDENUMRET_OK;
  // A monitor whose place cannot be read cannot be moved onto.
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  if (!g_platform.GetMonitorInfoA(monitor, &info)) return DDENUMRET_OK;
  AddDriver(guid, description, name, record, monitor, info.rcMonitor);
  return DDENUMRET_OK;
}

namespace {

// Frees the drivers appended after 'lastKept' (all of them when it is null)
// and ends the list there.
void DropDriversAfter(DriverInfo* lastKept) {
  DriverInfo* first = lastKept != nullptr ? lastKept->nextDriver : g_firstDriver;
  DriverInfo* last = g_lastDriver;
  FreeList(first, last, &DriverInfo::nextDriver, FreeDriverInfo);
  if (lastKept != nullptr) {
    lastKept->nextDriver = nullptr;
  } else {
    g_firstDriver = nullptr;
  }
  g_lastDriver = lastKept;
}

}  // namespace

HRESULT BuildCatalogue() {
  if (g_catalogueBuilt) return 0;
  g_driverCount = 0;
  DriverInfo* lastBefore = g_lastDriver;
  EnumerationRecord record{0, nullptr};
  // The enumeration that also lists each further monitor's driver, where
  // ddraw.dll has it; a DirectX 5 one lists the primary and add-on drivers.
  HRESULT hr = g_platform.DirectDrawEnumerateExA != nullptr
                   ? g_platform.DirectDrawEnumerateExA(DriverCallbackEx, &record,
                                                       DDENUM_ATTACHEDSECONDARYDEVICES)
                   : g_platform.DirectDrawEnumerateA(DriverCallback, &record);
  if (SUCCEEDED(hr) && (record.addedCount == 0 || record.addedCount != g_driverCount)) {
    hr = APPERR_GENERIC;
  }
  if (FAILED(hr)) {
    // Drivers appended before the enumeration failed are taken out again:
    // the retry then starts from the same list instead of listing them
    // twice, and the count keeps matching the list.
    DropDriversAfter(lastBefore);
    g_driverCount = 0;
    return hr;
  }
  g_catalogueBuilt = true;
  return 0;
}
