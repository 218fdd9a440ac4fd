/*
 * Answers the DirectDraw creation and enumeration calls and the monitor queries made through
 * g_platform from a machine described in memory. A test fills a world with drivers and monitors
 * and then installs it; from then on the free functions find that world through one file-level
 * pointer. Creating a DirectDraw object looks the driver up by GUID and gives the new object
 * shared ownership of both the driver's configuration and the world's display, so objects of one
 * world see the same modes and surfaces. The helpers build the descriptions that the drivers
 * report, including a ready-made set modelled on Wine.
 */
#include "fakes/fake_world.h"

#include <algorithm>

#include "base/platform.h"
#include "fakes/fake_ddraw.h"
#include "fakes/fake_surface.h"

namespace {

// The seam functions are plain function pointers with no context argument, so this is how they
// reach their world. It does not own the world; the destructor clears it by way of Uninstall.
FakeWorld* g_installed = nullptr;

// Overwrites the whole format, so nothing the caller put there survives. Depths of 8 bits and
// below get a palette flag and no masks, the others masks: at 16 bits, 5 red, 6 green and 5 blue.
// A depth not listed keeps plain DDPF_RGB with zero masks.
void FillPixelFormat(DDPIXELFORMAT& format, DWORD bpp) {
  format = DDPIXELFORMAT{};
  format.dwSize = sizeof(DDPIXELFORMAT);
  format.dwFlags = DDPF_RGB;
  format.dwRGBBitCount = bpp;
  switch (bpp) {
    case 1:
      format.dwFlags |= DDPF_PALETTEINDEXED1;
      break;
    case 2:
      format.dwFlags |= DDPF_PALETTEINDEXED2;
      break;
    case 4:
      format.dwFlags |= DDPF_PALETTEINDEXED4;
      break;
    case 8:
      format.dwFlags |= DDPF_PALETTEINDEXED8;
      break;
    case 16:
      format.dwRBitMask = 0xf800;
      format.dwGBitMask = 0x07e0;
      format.dwBBitMask = 0x001f;
      break;
    case 24:
    case 32:
      format.dwRBitMask = 0xff0000;
      format.dwGBitMask = 0x00ff00;
      format.dwBBitMask = 0x0000ff;
      break;
    default:
      break;
  }
}

D3DDEVICEDESC DeviceDesc(D3DCOLORMODEL colorModel, DWORD renderDepths, DWORD zDepths) {
  D3DDEVICEDESC desc{};
  desc.dwSize = sizeof(D3DDEVICEDESC);
  desc.dwFlags =
      D3DDD_COLORMODEL | D3DDD_DEVCAPS | D3DDD_DEVICERENDERBITDEPTH | D3DDD_DEVICEZBUFFERBITDEPTH;
  desc.dcmColorModel = colorModel;
  desc.dwDevCaps = D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_DRAWPRIMTLVERTEX;
  desc.dwDeviceRenderBitDepth = renderDepths;
  desc.dwDeviceZBufferBitDepth = zDepths;
  return desc;
}

// The emulation variant differs in two ways: no DDCAPS_3D and no video memory. The hardware one
// reports 64 << 20 = 67108864 bytes, all of it free.
DDCAPS DefaultCaps(bool hardware) {
  DDCAPS caps{};
  caps.dwSize = sizeof(DDCAPS);
  caps.dwCaps = DDCAPS_BLT | DDCAPS_PALETTE | (hardware ? DDCAPS_3D : 0);
  caps.dwPalCaps = DDPCAPS_8BIT | DDPCAPS_PRIMARYSURFACE;
  caps.ddsCaps.dwCaps = DDSCAPS_FLIP | DDSCAPS_PRIMARYSURFACE | DDSCAPS_ZBUFFER | DDSCAPS_3DDEVICE |
                        DDSCAPS_PALETTE | DDSCAPS_BACKBUFFER;
  caps.dwZBufferBitDepths = DDBD_16 | DDBD_24;
  caps.dwVidMemTotal = hardware ? 64u << 20 : 0;
  caps.dwVidMemFree = caps.dwVidMemTotal;
  return caps;
}

// Absent matches only null, which is how a null GUID selects the primary driver. The GUIDs are
// compared only once both are known to exist.
bool SameGuid(const std::optional<GUID>& a, const GUID* b) {
  if (!a.has_value() || b == nullptr) return !a.has_value() && b == nullptr;
  return IsEqualGUID(*a, *b);
}

}  // namespace

DDSURFACEDESC FakeMode(DWORD width, DWORD height, DWORD bpp) {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof(DDSURFACEDESC);
  desc.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  desc.dwWidth = width;
  desc.dwHeight = height;
  // Bytes per pixel are rounded up and rows are not padded: 640 pixels at 16 bits give 640 * 2 =
  // 1280, and at 1 bit still 640 * 1 = 640.
  desc.lPitch = static_cast<LONG>(width * ((bpp + 7) / 8));
  FillPixelFormat(desc.ddpfPixelFormat, bpp);
  return desc;
}

FakeDeviceConfig FakeDeviceEntry(const GUID& guid, D3DCOLORMODEL hwColorModel, DWORD renderDepths,
                                 DWORD zDepths, const std::string& description,
                                 const std::string& name) {
  FakeDeviceConfig config;
  config.guid = guid;
  config.description = description;
  config.name = name;
  config.hardwareDesc = DeviceDesc(hwColorModel, renderDepths, zDepths);
  config.softwareDesc =
      DeviceDesc(hwColorModel == 0 ? D3DCOLOR_RGB : D3DCOLORMODEL(0), renderDepths, zDepths);
  return config;
}

std::vector<DDSURFACEDESC> FakeWineModes() {
  static const DWORD kSizes[][2] = {{320, 200}, {320, 240}, {400, 300}, {512, 384}, {640, 400},
                                    {640, 480}, {768, 576}, {800, 600}, {1024, 768}};
  std::vector<DDSURFACEDESC> modes;
  for (const auto& size : kSizes) {
    // The depth is the inner loop, so the 27 modes run 320x200 at 32, 16 and 8 bits before the
    // next size starts.
    for (DWORD bpp : {32, 16, 8}) modes.push_back(FakeMode(size[0], size[1], bpp));
  }
  return modes;
}

FakeDriverConfig FakeWineDriver() {
  FakeDriverConfig config;
  config.description = std::string("DirectDraw HAL");
  config.name = std::string("display");
  config.modes = FakeWineModes();
  const DWORD render = DDBD_16 | DDBD_24 | DDBD_32;
  const DWORD depth = DDBD_16 | DDBD_24;
  config.devices.push_back(FakeDeviceEntry(IID_IDirect3DRGBDevice, D3DCOLORMODEL(0), render, depth,
                                           "RGB Direct3D emulation", "Direct3D HEL"));
  config.devices.push_back(FakeDeviceEntry(IID_IDirect3DHALDevice, D3DCOLOR_RGB, render, depth,
                                           "Wine D3DDevice using WineD3D and OpenGL",
                                           "Direct3D HAL"));
  DDSURFACEDESC texture{};
  texture.dwSize = sizeof(DDSURFACEDESC);
  // Only the caps and the pixel format are flagged as valid, since a texture format has no size of
  // its own.
  texture.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
  texture.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  FillPixelFormat(texture.ddpfPixelFormat, 16);
  config.textureFormats.push_back(texture);
  return config;
}

FakeSurface* FakeDisplay::Newest(const std::string& surfaceLabel) const {
  // New surfaces stand at the end of the list, so searching backwards makes the later of two with
  // the same label win.
  for (auto it = surfaces.rbegin(); it != surfaces.rend(); ++it) {
    if ((*it)->Label() == surfaceLabel) return *it;
  }
  return nullptr;
}

FakeSurface* FakeDisplay::Find(IDirectDrawSurface* surface) const {
  for (FakeSurface* fake : surfaces) {
    // Each fake is converted to its interface pointer and the addresses compared, so a foreign
    // pointer is never dereferenced or cast to a fake.
    if (static_cast<IDirectDrawSurface*>(fake) == surface) return fake;
  }
  return nullptr;
}

void FakeDisplay::LoseAllSurfaces() {
  for (FakeSurface* surface : surfaces) surface->MarkLost();
}

namespace {

// Monitor handles of the fakes: distinct, never null, never a real one's.
HMONITOR FakeMonitorHandle(size_t index) {
  // The index is the monitor's position in monitors_, which never shrinks, so no handle is given
  // out twice: index 0 gives 0x4d000010, index 1 gives 0x4d000020.
  return reinterpret_cast<HMONITOR>(static_cast<UINT_PTR>(0x4d000010 + 0x10 * index));
}

// Length shared by two half-open ranges: 900 to 1100 against 0 to 1024 gives 1024 - 900 = 124, and
// ranges that only touch give 0. The floor at 0 matters because callers multiply two results, and
// two negative lengths would make a positive area.
LONG Overlap(LONG lowA, LONG highA, LONG lowB, LONG highB) {
  const LONG low = std::max(lowA, lowB);
  const LONG high = std::min(highA, highB);
  return high > low ? high - low : 0;
}

HMONITOR MonitorOrDefault(const FakeWorld* world, HMONITOR found, DWORD flags) {
  if (found != nullptr || world == nullptr) return found;
  // No distance is measured: every flag but MONITOR_DEFAULTTONULL gives the primary, even when
  // another monitor is nearer.
  return flags == MONITOR_DEFAULTTONULL ? nullptr : world->PrimaryMonitor();
}

}  // namespace

// The first monitor is there from the start because PrimaryMonitor takes the front of the list
// without checking that it has one.
FakeWorld::FakeWorld() : display_(std::make_shared<FakeDisplay>()) {
  monitors_.push_back({FakeMonitorHandle(0), RECT{0, 0, 1024, 768}, "\\\\.\\DISPLAY1", true});
}

HMONITOR FakeWorld::AddMonitor(const RECT& rect, const std::string& device) {
  // The size before the push is the new monitor's index, so the handle must be made first.
  const HMONITOR handle = FakeMonitorHandle(monitors_.size());
  monitors_.push_back({handle, rect, device, true});
  return handle;
}

void FakeWorld::UnplugMonitor(HMONITOR monitor) {
  for (FakeMonitor& m : monitors_) {
    // The entry stays in the list, marked detached, so later monitors keep getting fresh handles.
    // An unknown handle changes nothing.
    if (m.handle == monitor) m.attached = false;
  }
}

// The result points into monitors_, so an AddMonitor call may invalidate it.
const FakeMonitor* FakeWorld::FindMonitor(HMONITOR monitor) const {
  for (const FakeMonitor& m : monitors_) {
    if (m.handle == monitor && m.attached) return &m;
  }
  return nullptr;
}

FakeWorld::~FakeWorld() {
  // A world that is not installed must leave g_platform alone, as another world may be in use;
  // Uninstall itself resets it unconditionally.
  if (g_installed == this) Uninstall();
}

// The list holds shared pointers, so the returned reference stays valid when more drivers are
// added. DirectDraw objects share the same configuration rather than a copy.
FakeDriverConfig& FakeWorld::AddDriver(const FakeDriverConfig& config) {
  auto driver = std::make_shared<FakeDriverConfig>(config);
  // A dwSize of 0 means the caps were not filled in. A test that sets its own caps must set dwSize
  // too, or they are replaced whole.
  if (driver->hardwareCaps.dwSize == 0) driver->hardwareCaps = DefaultCaps(true);
  if (driver->emulationCaps.dwSize == 0) driver->emulationCaps = DefaultCaps(false);
  drivers_.push_back(driver);
  return *driver;
}

namespace {

// A fake machine has no application-data folder: with a host that does not
// name a settings folder, the plug-in keeps no display choice, and no test
// finds one that another test left in the prefix.
HRESULT WINAPI NoApplicationData(HWND, int, HANDLE, DWORD, LPWSTR path) {
  // The path is emptied as well, so a caller that reads it despite the failure finds a terminated
  // string.
  if (path != nullptr) path[0] = L'\0';
  return E_FAIL;
}

}  // namespace

void FakeWorld::Install() {
  g_installed = this;
  g_platform.DirectDrawCreate = FakeDirectDrawCreate;
  g_platform.DirectDrawEnumerateA = FakeDirectDrawEnumerateA;
  // The null pointer plays a ddraw.dll without this export. The flag is read only here, so
  // changing it later has no effect until the next Install.
  g_platform.DirectDrawEnumerateExA = offerEnumerateEx ? FakeDirectDrawEnumerateExA : nullptr;
  g_platform.MonitorFromPoint = FakeMonitorFromPoint;
  g_platform.MonitorFromWindow = FakeMonitorFromWindow;
  g_platform.GetMonitorInfoA = FakeGetMonitorInfoA;
  g_platform.SHGetFolderPathW = NoApplicationData;
}

void FakeWorld::Uninstall() {
  if (g_installed == this) g_installed = nullptr;
  // This resets the whole seam, so members that other fakes put there are dropped too.
  ResetPlatform();
}

FakeWorld* FakeWorld::Installed() {
  return g_installed;
}

std::shared_ptr<FakeDriverConfig> FakeWorld::SharedDriver(const GUID* guid) const {
  for (const auto& driver : drivers_) {
    // The first match wins: of two drivers without a GUID, both are enumerated but only the
    // earlier can be created.
    if (SameGuid(driver->guid, guid)) return driver;
  }
  return nullptr;
}

HRESULT WINAPI FakeDirectDrawCreate(GUID* guid, IDirectDraw** out, IUnknown* outer) {
  FakeWorld* world = FakeWorld::Installed();
  HRESULT hr = S_OK;
  void* left = nullptr;
  bool answered =
      FakeEnterAnswered(world, "system", "DirectDrawCreate", FakeGuidName(guid), &hr, &left);
  // Written before any check, so the refusals below do not leave the caller's old pointer in
  // place.
  if (out != nullptr) *out = static_cast<IDirectDraw*>(left);
  if (answered) return hr;
  if (out == nullptr) return DDERR_INVALIDPARAMS;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if (world == nullptr) return DDERR_NODIRECTDRAWHW;
  // DDCREATE_HARDWAREONLY and DDCREATE_EMULATIONONLY both mean the primary
  // display driver here.
  if (reinterpret_cast<UINT_PTR>(guid) < 0x10000) guid = nullptr;
  std::shared_ptr<FakeDriverConfig> driver = world->SharedDriver(guid);
  if (driver == nullptr) return DDERR_INVALIDDIRECTDRAWGUID;
  // Checked before the core exists, so a refused driver leaves no object behind.
  if (FAILED(driver->createResult)) return driver->createResult;
  auto core = std::make_shared<FakeDDrawCore>();
  core->driver = driver;
  core->display = world->SharedDisplay();
  *out = FakeDirectDraw::Create(core);
  return DD_OK;
}

namespace {

// Both enumerations: one callback per driver in order, with copies it may
// not keep, as from DirectDraw. A monitor's own driver is reported only
// when 'withMonitors'.
template <class Report>
HRESULT EnumerateDrivers(FakeWorld* world, bool withMonitors, Report report) {
  // Without a world, enumeration succeeds and reports nothing, whereas creation fails with
  // DDERR_NODIRECTDRAWHW.
  if (world == nullptr) return DD_OK;
  if (FAILED(world->enumerateResult)) return world->enumerateResult;
  for (size_t i = 0; i < world->DriverCount(); ++i) {
    FakeDriverConfig driver = world->Driver(i);
    // Both conditions are needed: a driver with a monitor but no GUID is still reported as the
    // primary.
    if (driver.guid && driver.monitor != nullptr && !withMonitors) continue;
    // These locals give the callback writable buffers that last one iteration. An absent value is
    // passed as null, while an empty string is passed as a pointer to an empty string.
    GUID guid = driver.guid.value_or(GUID{});
    std::string description = driver.description.value_or("");
    std::string name = driver.name.value_or("");
    BOOL more = report(driver.guid ? &guid : nullptr,
                       driver.description ? description.data() : nullptr,
                       driver.name ? name.data() : nullptr, driver.monitor);
    // Cancelling ends the loop but still counts as success.
    if (more == DDENUMRET_CANCEL) break;
  }
  return DD_OK;
}

}  // namespace

HRESULT WINAPI FakeDirectDrawEnumerateA(LPDDENUMCALLBACKA callback, void* context) {
  FakeWorld* world = FakeWorld::Installed();
  HRESULT hr = FakeEnter(world, "system", "DirectDrawEnumerateA");
  if (FAILED(hr)) return hr;
  if (callback == nullptr) return DDERR_INVALIDPARAMS;
  // This callback type has no monitor parameter, so the handle is dropped and drivers belonging to
  // a monitor are left out.
  return EnumerateDrivers(world, false,
                          [&](GUID* guid, LPSTR description, LPSTR name, HMONITOR) {
                            return callback(guid, description, name, context);
                          });
}

HRESULT WINAPI FakeDirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context,
                                          DWORD flags) {
  FakeWorld* world = FakeWorld::Installed();
  HRESULT hr = FakeEnter(world, "system", "DirectDrawEnumerateExA", FakeFormat("flags=0x%lx", flags));
  if (FAILED(hr)) return hr;
  if (callback == nullptr) return DDERR_INVALIDPARAMS;
  // The other flags are journaled but do not change what is reported.
  const bool withMonitors = (flags & DDENUM_ATTACHEDSECONDARYDEVICES) != 0;
  return EnumerateDrivers(world, withMonitors,
                          [&](GUID* guid, LPSTR description, LPSTR name, HMONITOR monitor) {
                            return callback(guid, description, name, context, monitor);
                          });
}

HMONITOR WINAPI FakeMonitorFromPoint(POINT point, DWORD flags) {
  FakeWorld* world = FakeWorld::Installed();
  FakeJournal::Record(world, "system", "MonitorFromPoint",
                      FakeFormat("%ld,%ld flags=0x%lx", point.x, point.y, flags));
  HMONITOR found = nullptr;
  if (world != nullptr) {
    for (const FakeMonitor& m : world->Monitors()) {
      // PtInRect leaves out the right and bottom edges: with a 1024 wide monitor at 0, x = 1023 is
      // on it and x = 1024 belongs to a neighbour starting there.
      if (m.attached && PtInRect(&m.rect, point)) {
        found = m.handle;
        break;
      }
    }
  }
  return MonitorOrDefault(world, found, flags);
}

HMONITOR WINAPI FakeMonitorFromWindow(HWND window, DWORD flags) {
  FakeWorld* world = FakeWorld::Installed();
  FakeJournal::Record(world, "system", "MonitorFromWindow", FakeFormat("flags=0x%lx", flags));
  RECT area = {};
  HMONITOR found = nullptr;
  // The window's rectangle comes from the real system. If that call fails, nothing is found and
  // the flags decide.
  if (world != nullptr && GetWindowRect(window, &area)) {
    LONG most = 0;
    for (const FakeMonitor& m : world->Monitors()) {
      if (!m.attached) continue;
      const LONG overlap = Overlap(area.left, area.right, m.rect.left, m.rect.right) *
                           Overlap(area.top, area.bottom, m.rect.top, m.rect.bottom);
      // Strictly greater, so a tie goes to the monitor added first and zero overlap never counts.
      // A window from 900 to 1100, 100 high, covers 124 * 100 = 12400 on a first 1024 wide monitor
      // and 7600 on one to its right, so the first is chosen.
      if (overlap > most) {
        most = overlap;
        found = m.handle;
      }
    }
  }
  return MonitorOrDefault(world, found, flags);
}

BOOL WINAPI FakeGetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
  FakeWorld* world = FakeWorld::Installed();
  FakeJournal::Record(world, "system", "GetMonitorInfoA", FakeHex(reinterpret_cast<UINT_PTR>(monitor)));
  const FakeMonitor* found = world != nullptr ? world->FindMonitor(monitor) : nullptr;
  if (found == nullptr || info == nullptr) return FALSE;
  // The caller must set cbSize beforehand; it is the only sign of which structure was passed, and
  // so of how much may be written.
  if (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXA)) return FALSE;
  info->rcMonitor = found->rect;
  // The work area equals the full monitor, as if no taskbar took space.
  info->rcWork = found->rect;
  info->dwFlags = found->handle == world->PrimaryMonitor() ? MONITORINFOF_PRIMARY : 0;
  if (info->cbSize == sizeof(MONITORINFOEXA)) {
    auto* extended = reinterpret_cast<MONITORINFOEXA*>(info);
    // Copies at most CCHDEVICENAME characters including the terminator, so a longer device name is
    // cut short.
    lstrcpynA(extended->szDevice, found->device.c_str(), CCHDEVICENAME);
  }
  return TRUE;
}
