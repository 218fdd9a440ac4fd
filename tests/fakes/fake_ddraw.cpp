#include "fakes/fake_ddraw.h"

#include <algorithm>
#include <cstring>

namespace {

template <class T>
void Forget(std::vector<T*>& list, T* object) {
  list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

// Copies a capability record into the caller's, never past the size the
// caller declared, and keeps the caller's dwSize.
HRESULT CopyCaps(DDCAPS* to, const DDCAPS& from) {
  if (to == nullptr) return DD_OK;
  DWORD size = to->dwSize;
  if (size < sizeof(DWORD) || size > sizeof(DDCAPS)) return DDERR_INVALIDPARAMS;
  std::memcpy(reinterpret_cast<BYTE*>(to) + sizeof(DWORD),
              reinterpret_cast<const BYTE*>(&from) + sizeof(DWORD), size - sizeof(DWORD));
  return DD_OK;
}

}  // namespace

// ---- the shared object ----------------------------------------------------

HRESULT FakeDDrawCore::Query(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  std::shared_ptr<FakeDDrawCore> self = shared_from_this();
  if (IsEqualGUID(iid, IID_IDirectDraw) || IsEqualGUID(iid, IID_IUnknown)) {
    if (ddraw != nullptr) {
      ddraw->AddRef();
    } else {
      FakeDirectDraw::Create(self);
    }
    *out = static_cast<IDirectDraw*>(ddraw);
    return S_OK;
  }
  if (IsEqualGUID(iid, IID_IDirectDraw2)) {
    if (driver->refuseDirectDraw2) return E_NOINTERFACE;
    if (ddraw2 != nullptr) {
      ddraw2->AddRef();
    } else {
      FakeDirectDraw2::Create(self);
    }
    *out = static_cast<IDirectDraw2*>(ddraw2);
    return S_OK;
  }
  if (IsEqualGUID(iid, IID_IDirect3D2)) {
    if (driver->refuseDirect3D2) return E_NOINTERFACE;
    if (d3d != nullptr) {
      d3d->AddRef();
    } else {
      FakeDirect3D2::Create(self);
    }
    *out = static_cast<IDirect3D2*>(d3d);
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT FakeDDrawCore::SetCooperativeLevel(HWND hwnd, DWORD flags) {
  if ((flags & DDSCL_EXCLUSIVE) != 0 && (flags & DDSCL_FULLSCREEN) == 0) {
    return DDERR_INVALIDPARAMS;
  }
  if ((flags & DDSCL_EXCLUSIVE) != 0 && hwnd == nullptr) return DDERR_INVALIDPARAMS;
  window = hwnd;
  level = flags;
  ++levelCalls;
  return DD_OK;
}

HRESULT FakeDDrawCore::SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refresh,
                                      DWORD flags) {
  modeSets.push_back({width, height, bpp, refresh, flags});
  // Like Wine's virtual desktop: any listed size and depth can be set.
  for (const DDSURFACEDESC& mode : driver->modes) {
    if (mode.dwWidth == width && mode.dwHeight == height &&
        mode.ddpfPixelFormat.dwRGBBitCount == bpp) {
      display->currentMode = mode;
      changedMode = true;
      return DD_OK;
    }
  }
  return DDERR_INVALIDMODE;
}

HRESULT FakeDDrawCore::RestoreDisplayMode() {
  display->currentMode = display->desktopMode;
  changedMode = false;
  return DD_OK;
}

HRESULT FakeDDrawCore::CreateSurface(DDSURFACEDESC*, IDirectDrawSurface** out, IUnknown*) {
  if (out != nullptr) *out = nullptr;
  return E_NOTIMPL;
}

HRESULT FakeDDrawCore::CreatePalette(DWORD, PALETTEENTRY*, IDirectDrawPalette** out, IUnknown*) {
  if (out != nullptr) *out = nullptr;
  return E_NOTIMPL;
}

HRESULT FakeDDrawCore::GetCaps(DDCAPS* hardware, DDCAPS* emulation) {
  if (hardware == nullptr && emulation == nullptr) return DDERR_INVALIDPARAMS;
  if (FAILED(driver->getCapsResult)) return driver->getCapsResult;
  HRESULT hr = CopyCaps(hardware, driver->hardwareCaps);
  if (FAILED(hr)) return hr;
  return CopyCaps(emulation, driver->emulationCaps);
}

HRESULT FakeDDrawCore::EnumDisplayModes(DWORD, DDSURFACEDESC*, void* context,
                                        LPDDENUMMODESCALLBACK callback) {
  if (callback == nullptr) return DDERR_INVALIDPARAMS;
  if (FAILED(driver->enumModesResult)) return driver->enumModesResult;
  for (const DDSURFACEDESC& mode : driver->modes) {
    DDSURFACEDESC copy = mode;
    if (callback(&copy, context) == DDENUMRET_CANCEL) break;
  }
  return DD_OK;
}

HRESULT FakeDDrawCore::GetDisplayMode(DDSURFACEDESC* desc) {
  if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  *desc = display->currentMode;
  return DD_OK;
}

// ---- IDirectDraw and IDirectDraw2 -----------------------------------------

template <class Interface>
HRESULT FakeDirectDrawBase<Interface>::QueryInterface(REFIID iid, void** out) {
  if (out != nullptr) *out = nullptr;
  HRESULT hr = this->Enter("QueryInterface", FakeIidName(iid));
  if (FAILED(hr)) return hr;
  return core_->Query(iid, out);
}

template <class Interface>
HRESULT FakeDirectDrawBase<Interface>::CreatePalette(DWORD flags, PALETTEENTRY* entries,
                                                     IDirectDrawPalette** out, IUnknown* outer) {
  if (out != nullptr) *out = nullptr;
  HRESULT hr = this->Enter("CreatePalette", "flags=" + FakeHex(flags));
  if (FAILED(hr)) return hr;
  return core_->CreatePalette(flags, entries, out, outer);
}

template <class Interface>
HRESULT FakeDirectDrawBase<Interface>::CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** out,
                                                     IUnknown* outer) {
  if (out != nullptr) *out = nullptr;
  std::string args =
      desc == nullptr ? "null"
                      : FakeFormat("flags=0x%lx caps=0x%lx", desc->dwFlags, desc->ddsCaps.dwCaps);
  HRESULT hr = this->Enter("CreateSurface", args);
  if (FAILED(hr)) return hr;
  return core_->CreateSurface(desc, out, outer);
}

template <class Interface>
HRESULT FakeDirectDrawBase<Interface>::EnumDisplayModes(DWORD flags, DDSURFACEDESC* filter,
                                                        void* context,
                                                        LPDDENUMMODESCALLBACK callback) {
  HRESULT hr = this->Enter("EnumDisplayModes", "flags=" + FakeHex(flags));
  if (FAILED(hr)) return hr;
  return core_->EnumDisplayModes(flags, filter, context, callback);
}

template <class Interface>
HRESULT FakeDirectDrawBase<Interface>::FlipToGDISurface() {
  return this->Enter("FlipToGDISurface");
}

template <class Interface>
HRESULT FakeDirectDrawBase<Interface>::GetCaps(DDCAPS* hardware, DDCAPS* emulation) {
  HRESULT hr = this->Enter("GetCaps", FakeFormat("sizes=%lu,%lu", hardware ? hardware->dwSize : 0ul,
                                                 emulation ? emulation->dwSize : 0ul));
  if (FAILED(hr)) return hr;
  return core_->GetCaps(hardware, emulation);
}

template <class Interface>
HRESULT FakeDirectDrawBase<Interface>::GetDisplayMode(DDSURFACEDESC* desc) {
  HRESULT hr = this->Enter("GetDisplayMode");
  if (FAILED(hr)) return hr;
  return core_->GetDisplayMode(desc);
}

template <class Interface>
HRESULT FakeDirectDrawBase<Interface>::RestoreDisplayMode() {
  HRESULT hr = this->Enter("RestoreDisplayMode");
  if (FAILED(hr)) return hr;
  return core_->RestoreDisplayMode();
}

template <class Interface>
HRESULT FakeDirectDrawBase<Interface>::SetCooperativeLevel(HWND window, DWORD flags) {
  HRESULT hr = this->Enter("SetCooperativeLevel",
                           FakeFormat("hwnd=%p flags=0x%lx", static_cast<void*>(window), flags));
  if (FAILED(hr)) return hr;
  return core_->SetCooperativeLevel(window, flags);
}

template class FakeDirectDrawBase<IDirectDraw>;
template class FakeDirectDrawBase<IDirectDraw2>;

FakeDirectDraw* FakeDirectDraw::Create(std::shared_ptr<FakeDDrawCore> core) {
  auto* object = new FakeDirectDraw("ddraw", core);
  core->ddraw = object;
  core->display->directDraws.push_back(object);
  return object;
}

FakeDirectDraw::~FakeDirectDraw() {
  core_->ddraw = nullptr;
  Forget(core_->display->directDraws, this);
}

HRESULT FakeDirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bpp) {
  HRESULT hr = Enter("SetDisplayMode", FakeFormat("%lux%lux%lu", width, height, bpp));
  if (FAILED(hr)) return hr;
  return core_->SetDisplayMode(width, height, bpp, 0, 0);
}

FakeDirectDraw2* FakeDirectDraw2::Create(std::shared_ptr<FakeDDrawCore> core) {
  auto* object = new FakeDirectDraw2("ddraw2", core);
  core->ddraw2 = object;
  return object;
}

FakeDirectDraw2::~FakeDirectDraw2() {
  core_->ddraw2 = nullptr;
}

HRESULT FakeDirectDraw2::SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refresh,
                                        DWORD flags) {
  HRESULT hr = Enter("SetDisplayMode", FakeFormat("%lux%lux%lu refresh=%lu flags=0x%lx", width,
                                                  height, bpp, refresh, flags));
  if (FAILED(hr)) return hr;
  return core_->SetDisplayMode(width, height, bpp, refresh, flags);
}

// ---- IDirect3D2 -----------------------------------------------------------

FakeDirect3D2* FakeDirect3D2::Create(std::shared_ptr<FakeDDrawCore> core) {
  auto* object = new FakeDirect3D2(core);
  core->d3d = object;
  return object;
}

FakeDirect3D2::~FakeDirect3D2() {
  core_->d3d = nullptr;
}

HRESULT FakeDirect3D2::QueryInterface(REFIID iid, void** out) {
  if (out != nullptr) *out = nullptr;
  HRESULT hr = Enter("QueryInterface", FakeIidName(iid));
  if (FAILED(hr)) return hr;
  return core_->Query(iid, out);
}

HRESULT FakeDirect3D2::EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) {
  HRESULT hr = Enter("EnumDevices");
  if (FAILED(hr)) return hr;
  if (callback == nullptr) return DDERR_INVALIDPARAMS;
  if (FAILED(core_->driver->enumDevicesResult)) return core_->driver->enumDevicesResult;
  const std::vector<FakeDeviceSpec> devices = core_->driver->devices;
  for (const FakeDeviceSpec& device : devices) {
    GUID guid = device.guid.value_or(GUID{});
    std::string description = device.description.value_or("");
    std::string name = device.name.value_or("");
    D3DDEVICEDESC hardware = device.hardwareDesc.value_or(D3DDEVICEDESC{});
    D3DDEVICEDESC software = device.softwareDesc.value_or(D3DDEVICEDESC{});
    HRESULT more =
        callback(device.guid ? &guid : nullptr, device.description ? description.data() : nullptr,
                 device.name ? name.data() : nullptr, device.hardwareDesc ? &hardware : nullptr,
                 device.softwareDesc ? &software : nullptr, context);
    if (more == D3DENUMRET_CANCEL) break;
  }
  return D3D_OK;
}

HRESULT FakeDirect3D2::CreateMaterial(IDirect3DMaterial2** out, IUnknown*) {
  if (out != nullptr) *out = nullptr;
  return Unmodelled("CreateMaterial");
}

HRESULT FakeDirect3D2::CreateViewport(IDirect3DViewport2** out, IUnknown*) {
  if (out != nullptr) *out = nullptr;
  return Unmodelled("CreateViewport");
}

HRESULT FakeDirect3D2::CreateDevice(REFCLSID, IDirectDrawSurface*, IDirect3DDevice2** out) {
  if (out != nullptr) *out = nullptr;
  return Unmodelled("CreateDevice");
}
