#pragma once

// A configurable machine: the DirectDraw drivers it reports, each with its
// capabilities, display modes and Direct3D devices, and the display they
// share. Installed into g_platform, it answers DirectDrawEnumerateA and
// DirectDrawCreate with fake objects.

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_core.h"

class FakeClipper;
class FakeDevice;
class FakeDirectDraw;
class FakeMaterial;
class FakePalette;
class FakeSurface;
class FakeViewport;

// One Direct3D device as IDirect3D2::EnumDevices reports it. Absent
// (nullopt) values are passed as null pointers.
struct FakeDeviceConfig {
  std::optional<GUID> guid;
  std::optional<std::string> description;
  std::optional<std::string> name;
  std::optional<D3DDEVICEDESC> hardwareDesc;
  std::optional<D3DDEVICEDESC> softwareDesc;
};

// One DirectDraw driver.
struct FakeDriverConfig {
  std::optional<GUID> guid;  // none: the primary display driver
  std::optional<std::string> description = std::string("DirectDraw HAL");
  std::optional<std::string> name = std::string("display");
  DDCAPS hardwareCaps{};                  // GetCaps copies at most the caller's dwSize bytes
  DDCAPS emulationCaps{};                 // of each (dwSize is left as the caller set it)
  std::vector<DDSURFACEDESC> modes;       // EnumDisplayModes, in order
  std::vector<FakeDeviceConfig> devices;  // EnumDevices, in order
  // What EnumTextureFormats reports on devices created on this driver.
  std::vector<DDSURFACEDESC> textureFormats;

  // Per-driver failures (FakeFailures works as well, but matches by label
  // across all drivers).
  HRESULT createResult = DD_OK;    // DirectDrawCreate for this driver
  bool refuseDirectDraw2 = false;  // QueryInterface(IID_IDirectDraw2)
  bool refuseDirect3D2 = false;    // QueryInterface(IID_IDirect3D2)
  bool refuseSurface3 = false;     // surface QueryInterface(IID_IDirectDrawSurface3)
  // SetDisplayMode of a listed mode succeeds unless it is one of these
  // (width, height, bpp), which fail with refusedModeResult; an unlisted
  // mode fails with DDERR_INVALIDMODE.
  struct ModeKey {
    DWORD width, height, bpp;
  };
  std::vector<ModeKey> refusedModes;
  HRESULT refusedModeResult = DDERR_UNSUPPORTED;
  HRESULT getCapsResult = DD_OK;
  HRESULT enumModesResult = DD_OK;
  HRESULT enumDevicesResult = DD_OK;

  // The monitor DirectDrawEnumerateExA reports with the driver (a handle
  // from FakeWorld::AddMonitor or PrimaryMonitor; null: none, as for the
  // primary display driver or an add-on card). A driver with a GUID and a
  // monitor is a monitor's own driver: only DirectDrawEnumerateExA with
  // DDENUM_ATTACHEDSECONDARYDEVICES reports it, as DirectDraw does.
  HMONITOR monitor = nullptr;
};

// One monitor of the desktop, as GetMonitorInfoA describes it.
struct FakeMonitor {
  HMONITOR handle;
  RECT rect;           // its place on the desktop (rcMonitor and rcWork)
  std::string device;  // szDevice, e.g. "\\.\DISPLAY2"
  bool attached;       // false once unplugged: it is then no monitor
};

// A display mode description as EnumDisplayModes reports it: dwSize 108,
// DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT, an RGB pixel
// format of 'bpp' bits (1, 2, 4 and 8 bits: DDPF_PALETTEINDEXED1/2/4/8; 16: 565 masks;
// 24 and 32: 888 masks).
DDSURFACEDESC FakeMode(DWORD width, DWORD height, DWORD bpp);

// A device whose hardware description has colour model 'hwColorModel'
// (0: a software device) and whose software description has the other
// (D3DCOLOR_RGB for a software device, 0 for a hardware one); both give
// the render and z-buffer depths (DDBD_* flags) and dwSize
// sizeof(D3DDEVICEDESC).
FakeDeviceConfig FakeDeviceEntry(const GUID& guid, D3DCOLORMODEL hwColorModel, DWORD renderDepths,
                                 DWORD zDepths, const std::string& description = "Fake device",
                                 const std::string& name = "Fake device");

// Wine's own DirectDraw as seen in a 1024x768 virtual desktop: one primary
// driver "DirectDraw HAL" / "display"; the RGB device ("RGB Direct3D
// emulation" / "Direct3D HEL", hardware colour model 0) then the HAL device
// ("Wine D3DDevice using WineD3D and OpenGL" / "Direct3D HAL", colour model
// D3DCOLOR_RGB), both with render depths DDBD_16|DDBD_24|DDBD_32 and
// z-buffer depths DDBD_16|DDBD_24; the modes 320x200, 320x240, 400x300,
// 512x384, 640x400, 640x480, 768x576, 800x600, 1024x768, each at 32, 16 and
// 8 bits in that order; one 16-bit texture format.
FakeDriverConfig FakeWineDriver();
std::vector<DDSURFACEDESC> FakeWineModes();

// What the objects of one world share: the screen and the objects alive on
// it (newest last), so tests can reach what a consumer created.
struct FakeDisplay {
  DDSURFACEDESC desktopMode = FakeMode(1024, 768, 32);
  DDSURFACEDESC currentMode = desktopMode;
  // Every SetDisplayMode call of any DirectDraw object, with its result.
  struct ModeSet {
    DWORD width, height, bpp, refresh, flags;
    HRESULT result;
  };
  std::vector<ModeSet> modeSets;
  int restoreCalls = 0;      // RestoreDisplayMode calls
  int implicitRestores = 0;  // modes put back because their object went
  // The last SetCooperativeLevel of any object, and the object (core) that
  // holds exclusive mode, if any.
  HWND cooperativeWindow = nullptr;
  DWORD cooperativeFlags = 0;
  const void* exclusiveOwner = nullptr;
  int flipsToGdi = 0;
  // As Wine's DirectDraw, which draws on the primary monitor whatever
  // driver it was created for: making a flipping primary surface puts the
  // exclusive window over the primary monitor (at 0,0) at the mode's size.
  bool primaryTakesPrimaryMonitor = false;

  // Live objects of the world, oldest first.
  std::vector<FakeDirectDraw*> directDraws;
  std::vector<FakeSurface*> surfaces;
  std::vector<FakePalette*> palettes;
  std::vector<FakeDevice*> devices;
  std::vector<FakeViewport*> viewports;
  std::vector<FakeMaterial*> materials;
  std::vector<FakeClipper*> clippers;

  // The newest live object of a kind, or null. Surfaces by label
  // ("primary", "backbuffer", "zbuffer", "target" for an off-screen 3D
  // render target, "surface" for any other off-screen one).
  FakeSurface* Newest(const std::string& surfaceLabel) const;
  FakeSurface* Primary() const { return Newest("primary"); }
  FakeSurface* BackBuffer() const { return Newest("backbuffer"); }
  FakeSurface* ZBuffer() const { return Newest("zbuffer"); }
  FakePalette* Palette() const { return palettes.empty() ? nullptr : palettes.back(); }
  FakeDevice* Device() const { return devices.empty() ? nullptr : devices.back(); }
  FakeViewport* Viewport() const { return viewports.empty() ? nullptr : viewports.back(); }
  FakeMaterial* Material() const { return materials.empty() ? nullptr : materials.back(); }
  FakeSurface* Target() const { return Newest("target"); }
  FakeClipper* Clipper() const { return clippers.empty() ? nullptr : clippers.back(); }
  // The fake behind an interface pointer, or null when it is none of ours.
  FakeSurface* Find(IDirectDrawSurface* surface) const;
  // Marks every live surface lost (as another application taking the
  // screen would).
  void LoseAllSurfaces();
};

class FakeWorld {
 public:
  FakeWorld();
  ~FakeWorld();  // uninstalls if installed
  FakeWorld(const FakeWorld&) = delete;
  FakeWorld& operator=(const FakeWorld&) = delete;

  // Adds a driver (a copy of 'config') and returns it for further changes;
  // drivers are enumerated in the order they were added.
  FakeDriverConfig& AddDriver(const FakeDriverConfig& config = FakeDriverConfig());
  FakeDriverConfig& AddWineDriver() { return AddDriver(FakeWineDriver()); }
  FakeDriverConfig& Driver(size_t index) { return *drivers_.at(index); }
  size_t DriverCount() const { return drivers_.size(); }

  // The result of DirectDrawEnumerateA and DirectDrawEnumerateExA (a
  // failure calls no callback).
  HRESULT enumerateResult = DD_OK;
  // Whether ddraw.dll exports DirectDrawEnumerateExA (DirectX 6 and later,
  // Wine): Install puts it into g_platform, or null there. Set it before
  // Install.
  bool offerEnumerateEx = false;

  // The monitors, the primary first: one 1024x768 monitor at 0,0
  // ("\\.\DISPLAY1") until more are added. Install answers the seam's
  // MonitorFromPoint, MonitorFromWindow and GetMonitorInfoA from them.
  HMONITOR PrimaryMonitor() const { return monitors_.front().handle; }
  HMONITOR AddMonitor(const RECT& rect, const std::string& device);
  // Pulls a monitor out: its handle then names no monitor.
  void UnplugMonitor(HMONITOR monitor);
  const std::vector<FakeMonitor>& Monitors() const { return monitors_; }
  const FakeMonitor* FindMonitor(HMONITOR monitor) const;

  // Points g_platform.DirectDrawCreate and DirectDrawEnumerateA at this
  // world, and SHGetFolderPathW at a failure (the world has no
  // application-data folder); Uninstall calls ResetPlatform. One world is installed at a time.
  void Install();
  void Uninstall();
  static FakeWorld* Installed();

  FakeDisplay& Display() { return *display_; }
  const std::shared_ptr<FakeDisplay>& SharedDisplay() const { return display_; }
  std::shared_ptr<FakeDriverConfig> SharedDriver(const GUID* guid) const;

 private:
  std::vector<std::shared_ptr<FakeDriverConfig>> drivers_;
  std::shared_ptr<FakeDisplay> display_;
  std::vector<FakeMonitor> monitors_;
};

// The seam functions themselves (what Install puts into g_platform); they
// answer for the installed world.
HRESULT WINAPI FakeDirectDrawCreate(GUID* guid, IDirectDraw** out, IUnknown* outer);
HRESULT WINAPI FakeDirectDrawEnumerateA(LPDDENUMCALLBACKA callback, void* context);
HRESULT WINAPI FakeDirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, DWORD flags);
// Journaled under "system", not fallible. A point or window on no monitor
// gives the primary for MONITOR_DEFAULTTOPRIMARY and MONITOR_DEFAULTTONEAREST,
// null otherwise; a window is on the monitor it overlaps most.
HMONITOR WINAPI FakeMonitorFromPoint(POINT point, DWORD flags);
HMONITOR WINAPI FakeMonitorFromWindow(HWND window, DWORD flags);
// FALSE for a handle that names no attached monitor, or a cbSize other
// than that of MONITORINFO or MONITORINFOEXA (which also gets szDevice).
BOOL WINAPI FakeGetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);
