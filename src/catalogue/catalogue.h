#pragma once

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <cstddef>

// The DirectX 5 layouts of the records the catalogue keeps: DDCAPS_DX5 and
// the first 204 bytes of D3DDEVICEDESC (later releases appended fields).
constexpr DWORD CATALOGUE_CAPS_SIZE = sizeof(DDCAPS_DX5);
constexpr DWORD CATALOGUE_DEVICEDESC_SIZE = 204;
constexpr DWORD CATALOGUE_SURFACEDESC_SIZE = sizeof(DDSURFACEDESC);
static_assert(CATALOGUE_CAPS_SIZE == 364);
static_assert(offsetof(D3DDEVICEDESC, dwMaxTextureRepeat) == CATALOGUE_DEVICEDESC_SIZE);
static_assert(CATALOGUE_SURFACEDESC_SIZE == 108);

constexpr DWORD DRIVER_VALID = 1;
constexpr DWORD DRIVER_PRIMARY = 2;
constexpr DWORD DRIVER_MODES_LISTED = 8;
constexpr DWORD DRIVER_DEVICES_LISTED = 16;

constexpr DWORD DEVICE_VALID = 1;
constexpr DWORD DEVICE_FORMATS_LISTED = 2;

struct ModeInfo {
  DDSURFACEDESC surfaceDesc;
  ModeInfo* prevMode;
  ModeInfo* nextMode;
};

struct TextureFormatInfo {
  DDSURFACEDESC surfaceDesc;
  TextureFormatInfo* prevFormat;
  TextureFormatInfo* nextFormat;
};

struct DeviceInfo {
  DWORD flags;
  GUID guid;
  char* description;
  char* name;
  // Only the first CATALOGUE_DEVICEDESC_SIZE bytes are used; dwSize says 204.
  D3DDEVICEDESC hardwareDesc;
  D3DDEVICEDESC emulationDesc;
  DWORD formatCount;
  TextureFormatInfo* firstFormat;
  TextureFormatInfo* lastFormat;
  DeviceInfo* prevDevice;
  DeviceInfo* nextDevice;
};

struct DriverInfo {
  DWORD flags;
  GUID guid;
  char* name;
  char* description;
  DDCAPS_DX5 hardwareCaps;
  DDCAPS_DX5 emulationCaps;
  DWORD modeCount;
  ModeInfo* firstMode;
  ModeInfo* lastMode;
  DWORD deviceCount;
  DeviceInfo* firstDevice;
  DeviceInfo* lastDevice;
  DriverInfo* prevDriver;
  DriverInfo* nextDriver;
  // The further monitor this driver draws on, and that monitor's desktop
  // rectangle when the drivers were listed. Null (and an empty rectangle)
  // for the primary display driver, for a driver with a screen of its own
  // (a 3D add-on card), and wherever DirectDraw lists no monitors.
  HMONITOR monitor;
  RECT monitorRect;
};

extern bool g_catalogueBuilt;
extern DWORD g_driverCount;
extern DriverInfo* g_firstDriver;
extern DriverInfo* g_lastDriver;

// Enumeration (built once per process).
HRESULT BuildCatalogue();
HRESULT ListTextureFormats(DeviceInfo* device, IDirect3DDevice2* direct3DDevice);
// Frees every record and marks the catalogue unbuilt; called when the
// library unloads, and by tests between fixtures.
void FreeCatalogue();

// Record accessors.
const GUID* DriverGuid(const DriverInfo* driver);
bool DriverMatches(const DriverInfo* driver, const GUID* guid);
// Whether the driver draws on a monitor of its own beside the primary one.
bool IsMonitorDriver(const DriverInfo* driver);
bool DeviceMatches(const DeviceInfo* device, const GUID* guid);
bool IsHardwareDevice(const DeviceInfo* device);
DWORD ModeBitsPerPixel(const ModeInfo* mode);
HRESULT GetModeParams(const ModeInfo* mode, DWORD* width, DWORD* height, DWORD* bitsPerPixel,
                      DWORD* refreshRate);
bool ModeEquals(const ModeInfo* mode, DWORD width, DWORD height, DWORD bitsPerPixel);
