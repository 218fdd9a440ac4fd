#pragma once

// The steps of the one-time enumeration, visible to the catalogue's own
// sources and its tests. Users of the catalogue need only catalogue.h.

#include "catalogue/catalogue.h"

// What a callback is handed besides the platform's own arguments: the
// record that owns the list being filled, and how many records the
// enumeration has added to it.
struct EnumerationRecord {
  DWORD addedCount;
  void* owner;
};

HRESULT AppendRecord(DriverInfo* record);
HRESULT AppendRecord(DriverInfo* driver, ModeInfo* record);
HRESULT AppendRecord(DriverInfo* driver, DeviceInfo* record);
HRESULT AppendRecord(DeviceInfo* device, TextureFormatInfo* record);

HRESULT LoadDriverInfo(DriverInfo* driver, GUID* guid, const char* name, const char* description);
HRESULT ListDisplayModes(DriverInfo* driver, IDirectDraw2* directDraw2);
HRESULT ListDevices(DriverInfo* driver, IDirect3D2* direct3D2);
HRESULT LoadDeviceInfo(DeviceInfo* device, const GUID* guid, const char* description,
                       const char* name, const D3DDEVICEDESC* hardwareDesc,
                       const D3DDEVICEDESC* emulationDesc);

BOOL WINAPI DriverCallback(GUID* guid, LPSTR description, LPSTR name, LPVOID context);
// The same for the enumeration that names each driver's monitor.
BOOL WINAPI DriverCallbackEx(GUID* guid, LPSTR description, LPSTR name, LPVOID context,
                             HMONITOR monitor);
HRESULT WINAPI ModeCallback(LPDDSURFACEDESC desc, LPVOID context);
HRESULT WINAPI DeviceCallback(GUID* guid, char* description, char* name,
                              D3DDEVICEDESC* hardwareDesc, D3DDEVICEDESC* emulationDesc,
                              void* context);
HRESULT WINAPI TextureFormatCallback(DDSURFACEDESC* desc, void* context);

// Fresh records as the enumeration starts them: cleared, size fields set,
// no links. Null when memory runs out.
DriverInfo* NewDriverInfo();
DeviceInfo* NewDeviceInfo();
ModeInfo* NewModeInfo();
TextureFormatInfo* NewTextureFormatInfo();

// Free one record and everything it owns (it must not be in a list that
// is still used).
void FreeDriverInfo(DriverInfo* driver);
void FreeDeviceInfo(DeviceInfo* device);
