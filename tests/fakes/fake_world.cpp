#include "fakes/fake_world.h"

#include <algorithm>

#include "base/platform.h"
#include "fakes/fake_ddraw.h"
#include "fakes/fake_surface.h"

namespace {

FakeWorld* g_installed = nullptr;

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
  texture.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
  texture.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  FillPixelFormat(texture.ddpfPixelFormat, 16);
  config.textureFormats.push_back(texture);
  return config;
}

FakeSurface* FakeDisplay::Newest(const std::string& surfaceLabel) const {
  for (auto it = surfaces.rbegin(); it != surfaces.rend(); ++it) {
    if ((*it)->Label() == surfaceLabel) return *it;
  }
  return nullptr;
}

FakeSurface* FakeDisplay::Find(IDirectDrawSurface* surface) const {
  for (FakeSurface* fake : surfaces) {
    if (static_cast<IDirectDrawSurface*>(fake) == surface) return fake;
  }
  return nullptr;
}

void FakeDisplay::LoseAllSurfaces() {
  for (FakeSurface* surface : surfaces) surface->MarkLost();
}

FakeWorld::FakeWorld() : display_(std::make_shared<FakeDisplay>()) {}

FakeWorld::~FakeWorld() {
  if (g_installed == this) Uninstall();
}

FakeDriverConfig& FakeWorld::AddDriver(const FakeDriverConfig& config) {
  auto driver = std::make_shared<FakeDriverConfig>(config);
  if (driver->hardwareCaps.dwSize == 0) driver->hardwareCaps = DefaultCaps(true);
  if (driver->emulationCaps.dwSize == 0) driver->emulationCaps = DefaultCaps(false);
  drivers_.push_back(driver);
  return *driver;
}

namespace {

// A fake machine has no application-data folder: with a host that does not
// name a settings folder, the plug-in keeps no display choice, and no test
// finds one that another test left in the prefix.
HRESULT WINAPI NoApplicationData(HWND, int, HANDLE, DWORD, LPSTR path) {
  if (path != nullptr) path[0] = '\0';
  return E_FAIL;
}

}  // namespace

void FakeWorld::Install() {
  g_installed = this;
  g_platform.DirectDrawCreate = FakeDirectDrawCreate;
  g_platform.DirectDrawEnumerateA = FakeDirectDrawEnumerateA;
  g_platform.SHGetFolderPathA = NoApplicationData;
}

void FakeWorld::Uninstall() {
  if (g_installed == this) g_installed = nullptr;
  ResetPlatform();
}

FakeWorld* FakeWorld::Installed() {
  return g_installed;
}

std::shared_ptr<FakeDriverConfig> FakeWorld::SharedDriver(const GUID* guid) const {
  for (const auto& driver : drivers_) {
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
  if (FAILED(driver->createResult)) return driver->createResult;
  auto core = std::make_shared<FakeDDrawCore>();
  core->driver = driver;
  core->display = world->SharedDisplay();
  *out = FakeDirectDraw::Create(core);
  return DD_OK;
}

HRESULT WINAPI FakeDirectDrawEnumerateA(LPDDENUMCALLBACKA callback, void* context) {
  FakeWorld* world = FakeWorld::Installed();
  HRESULT hr = FakeEnter(world, "system", "DirectDrawEnumerateA");
  if (FAILED(hr)) return hr;
  if (callback == nullptr) return DDERR_INVALIDPARAMS;
  if (world == nullptr) return DD_OK;
  if (FAILED(world->enumerateResult)) return world->enumerateResult;
  for (size_t i = 0; i < world->DriverCount(); ++i) {
    // The callback gets copies it may not keep, as from DirectDraw.
    FakeDriverConfig driver = world->Driver(i);
    GUID guid = driver.guid.value_or(GUID{});
    std::string description = driver.description.value_or("");
    std::string name = driver.name.value_or("");
    BOOL more =
        callback(driver.guid ? &guid : nullptr, driver.description ? description.data() : nullptr,
                 driver.name ? name.data() : nullptr, context);
    if (more == DDENUMRET_CANCEL) break;
  }
  return DD_OK;
}
