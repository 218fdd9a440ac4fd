/*
 * Imitates one DirectDraw object whose interfaces, each with its own reference count, act on a
 * shared core. An interface method first passes through Answered or Enter, which may end the call
 * with a result of its own; what remains goes to the core or, for clippers and most Direct3D
 * calls, is done in the method. The core checks arguments against the driver's configuration and
 * changes the display state, which other DirectDraw objects may share. SetCooperativeLevel must
 * succeed before surfaces or palettes can be made. The interfaces own the core, so its destructor
 * runs after the last of them lets go.
 */
#include "fakes/fake_ddraw.h"

#include <algorithm>
#include <cstring>

#include "fakes/fake_d3d.h"
#include "fakes/fake_device.h"
#include "fakes/fake_surface.h"

namespace {

// Removes every entry equal to the pointer and closes the gaps. A pointer that is not in the list
// changes nothing, and the object itself is not deleted.
template <class T>
void Forget(std::vector<T*>& list, T* object) {
  list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

// Copies a capability record into the caller's, never past the size the
// caller declared, and keeps the caller's dwSize.
HRESULT CopyCaps(DDCAPS* to, const DDCAPS& from) {
  // A null record counts as success, so that GetCaps can be asked for just one of its two records.
  if (to == nullptr) return DD_OK;
  DWORD size = to->dwSize;
  // The lower bound keeps the subtraction below from wrapping around; the upper bound keeps the
  // copy from reading past the end of the source record.
  if (size < sizeof(DWORD) || size > sizeof(DDCAPS)) return DDERR_INVALIDPARAMS;
  // Both pointers skip dwSize, the first member. A caller that declares 100 bytes gets 96,
  // starting at offset 4, and its dwSize still says 100.
  std::memcpy(reinterpret_cast<BYTE*>(to) + sizeof(DWORD),
              reinterpret_cast<const BYTE*>(&from) + sizeof(DWORD), size - sizeof(DWORD));
  return DD_OK;
}

}  // namespace

// ---- the shared object ----------------------------------------------------

HRESULT FakeDDrawCore::Query(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // The Create functions need shared ownership of this object, so it must already be held by a
  // shared_ptr; shared_from_this throws otherwise.
  std::shared_ptr<FakeDDrawCore> self = shared_from_this();
  // IUnknown shares this branch because COM identity demands the same IUnknown pointer whichever
  // interface is asked.
  if (IsEqualGUID(iid, IID_IDirectDraw) || IsEqualGUID(iid, IID_IUnknown)) {
    if (ddraw != nullptr) {
      ddraw->AddRef();
    } else {
      // Create stores the new object in the ddraw member, which the assignment to *out then reads.
      // Its first reference goes to the caller, so no AddRef is needed here.
      FakeDirectDraw::Create(self);
    }
    *out = static_cast<IDirectDraw*>(ddraw);
    return S_OK;
  }
  if (IsEqualGUID(iid, IID_IDirectDraw2)) {
    // The refusal is tested before the live pointer, so switching it on also hides an IDirectDraw2
    // that already exists.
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

// Gives up exclusive mode if this object holds it; the comparison with this leaves another
// object's ownership alone.
FakeDDrawCore::~FakeDDrawCore() {
  if (display->exclusiveOwner == this) display->exclusiveOwner = nullptr;
  // Counted in implicitRestores and not in restoreCalls, so that a mode put back by the object's
  // end can be told from an explicit RestoreDisplayMode.
  if (changedMode) {
    display->currentMode = display->desktopMode;
    ++display->implicitRestores;
  }
}

HRESULT FakeDDrawCore::SetCooperativeLevel(HWND hwnd, DWORD flags) {
  const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
  // Exclusive and full-screen must come together: either flag without the other is refused.
  if (exclusive != ((flags & DDSCL_FULLSCREEN) != 0)) return DDERR_INVALIDPARAMS;
  // Without exclusive mode DDSCL_NORMAL is required, so flags of 0 fail here.
  if (!exclusive && (flags & DDSCL_NORMAL) == 0) return DDERR_INVALIDPARAMS;
  if (exclusive && hwnd == nullptr) return DDERR_INVALIDPARAMS;
  // Asking again while this object is already the owner is allowed; another owner on the same
  // display blocks the call.
  if (exclusive && display->exclusiveOwner != nullptr && display->exclusiveOwner != this) {
    return DDERR_EXCLUSIVEMODEALREADYSET;
  }
  if (exclusive) {
    display->exclusiveOwner = this;
  } else if (display->exclusiveOwner == this) {
    display->exclusiveOwner = nullptr;
  }
  // State changes only once all checks have passed. A refused call therefore leaves the old level
  // in force and does not count in levelCalls, which CreateSurface and CreatePalette test for 0.
  window = hwnd;
  level = flags;
  ++levelCalls;
  display->cooperativeWindow = hwnd;
  display->cooperativeFlags = flags;
  return DD_OK;
}

// Looks the mode up in the driver's list, lets the test's refusals override it, and records the
// outcome in modeSets whether it succeeded or not.
HRESULT FakeDDrawCore::SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refresh,
                                      DWORD flags) {
  // This result stands when no listed mode has the asked size and depth.
  HRESULT result = DDERR_INVALIDMODE;
  // Another object's exclusive mode blocks the change, but this object need not hold exclusive
  // mode itself.
  if (display->exclusiveOwner != nullptr && display->exclusiveOwner != this) {
    result = DDERR_NOEXCLUSIVEMODE;
  } else {
    // Like Wine's virtual desktop: any listed size and depth can be set,
    // unless the test refuses it.
    for (const DDSURFACEDESC& mode : driver->modes) {
      if (mode.dwWidth != width || mode.dwHeight != height ||
          mode.ddpfPixelFormat.dwRGBBitCount != bpp) {
        continue;
      }
      result = DD_OK;
      for (const auto& refused : driver->refusedModes) {
        if (refused.width == width && refused.height == height && refused.bpp == bpp) {
          result = driver->refusedModeResult;
        }
      }
      // Tests the result and not the mere presence of a refusal: if refusedModeResult is a success
      // code, the mode is still set and that code is returned.
      if (SUCCEEDED(result)) {
        // A new mode takes the memory of every surface.
        if (display->currentMode.dwWidth != width || display->currentMode.dwHeight != height ||
            display->currentMode.ddpfPixelFormat.dwRGBBitCount != bpp) {
          // Must come before currentMode is overwritten, since the comparison needs the old mode.
          // Going from 640x480x16 to 640x480x8 loses the surfaces; setting 640x480x16 again does
          // not.
          display->LoseAllSurfaces();
        }
        display->currentMode = mode;
        // Set even when the new mode equals the old one, so a later restore or the destructor
        // still acts.
        changedMode = true;
      }
      // The first match decides; later entries with the same size and depth, differing perhaps in
      // other fields, are not considered.
      break;
    }
  }
  display->modeSets.push_back({width, height, bpp, refresh, flags, result});
  return result;
}

HRESULT FakeDDrawCore::RestoreDisplayMode() {
  // Counts the call even when there is nothing to restore.
  ++display->restoreCalls;
  // A mode that another object set is left as it is, because changedMode belongs to this object
  // alone.
  if (!changedMode) return DD_OK;
  const DDSURFACEDESC& desktop = display->desktopMode;
  // As in SetDisplayMode, surfaces are lost only if size or depth really changes, and the test has
  // to precede the assignment.
  if (display->currentMode.dwWidth != desktop.dwWidth ||
      display->currentMode.dwHeight != desktop.dwHeight ||
      display->currentMode.ddpfPixelFormat.dwRGBBitCount != desktop.ddpfPixelFormat.dwRGBBitCount) {
    display->LoseAllSurfaces();
  }
  display->currentMode = desktop;
  changedMode = false;
  return DD_OK;
}

HRESULT FakeDDrawCore::FlipToGDISurface() {
  // One count belongs to this object, the other to the display, where it adds up over all objects
  // that share it.
  ++flipsToGdi;
  ++display->flipsToGdi;
  return DD_OK;
}

HRESULT FakeDDrawCore::CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** out,
                                     IUnknown* outer) {
  if (out == nullptr || desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC)) {
    return DDERR_INVALIDPARAMS;
  }
  *out = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  // Since refused calls are not counted, a failed SetCooperativeLevel does not open the way to
  // surfaces.
  if (levelCalls == 0) return DDERR_NOCOOPERATIVELEVELSET;
  if ((desc->dwFlags & DDSD_CAPS) == 0) return DDERR_INVALIDPARAMS;
  const DWORD caps = desc->ddsCaps.dwCaps;
  // The primary flag is tested first and so wins if a caller also sets DDSCAPS_ZBUFFER.
  if ((caps & DDSCAPS_PRIMARYSURFACE) != 0) return CreatePrimary(*desc, out);
  if ((caps & DDSCAPS_ZBUFFER) != 0) return CreateZBuffer(*desc, out);
  // Any other surface: an off-screen plain surface of the given size.
  if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) {
    return DDERR_INVALIDPARAMS;
  }
  // Starting from the current mode gives the surface the display's pixel format unless the caller
  // supplies one below.
  DDSURFACEDESC made = display->currentMode;
  made.dwFlags |= DDSD_CAPS;
  made.dwWidth = desc->dwWidth;
  made.dwHeight = desc->dwHeight;
  if ((desc->dwFlags & DDSD_PIXELFORMAT) != 0) made.ddpfPixelFormat = desc->ddpfPixelFormat;
  // Bits per pixel are rounded up to whole bytes: at 15 bits, (15 + 7) / 8 gives 2, so a surface
  // 640 wide has a pitch of 1280. It is worked out after the width and format are settled,
  // replacing the display's own pitch.
  made.lPitch = static_cast<LONG>(made.dwWidth * ((made.ddpfPixelFormat.dwRGBBitCount + 7) / 8));
  made.ddsCaps.dwCaps = caps | DDSCAPS_OFFSCREENPLAIN;
  // The label depends on whether the surface can be a Direct3D render target. The surface is
  // handed a weak reference to this object, not a share in its ownership.
  const char* label = (caps & DDSCAPS_3DDEVICE) != 0 ? "target" : "surface";
  *out = FakeSurface::Create(label, made, display, driver, weak_from_this());
  return DD_OK;
}

HRESULT FakeDDrawCore::CreatePrimary(const DDSURFACEDESC& desc, IDirectDrawSurface** out) {
  const DWORD caps = desc.ddsCaps.dwCaps;
  for (FakeSurface* surface : display->surfaces) {
    // One primary is allowed per DirectDraw object; a primary made by another object on the same
    // display does not count.
    if ((surface->Caps() & DDSCAPS_PRIMARYSURFACE) != 0 && surface->Creator().get() == this) {
      return DDERR_PRIMARYSURFACEALREADYEXISTS;
    }
  }
  // Size and pixel format come from the current mode; nothing the caller says about them is read.
  DDSURFACEDESC front = display->currentMode;
  front.dwFlags |= DDSD_CAPS;
  const bool flipping = (caps & DDSCAPS_FLIP) != 0;
  if (!flipping) {
    front.ddsCaps.dwCaps = caps | DDSCAPS_VISIBLE | DDSCAPS_FRONTBUFFER | DDSCAPS_VIDEOMEMORY;
    *out = FakeSurface::Create("primary", front, display, driver, weak_from_this());
    return DD_OK;
  }
  // A flipping chain needs exclusive full-screen mode, DDSCAPS_COMPLEX and
  // a back buffer count; the model has exactly one back buffer.
  if ((level & DDSCL_EXCLUSIVE) == 0) return DDERR_NOEXCLUSIVEMODE;
  // A back buffer count of 0 fails here as invalid capabilities, while 2 or more passes this test
  // and is refused as unsupported by the next one.
  if ((caps & DDSCAPS_COMPLEX) == 0 || (desc.dwFlags & DDSD_BACKBUFFERCOUNT) == 0 ||
      desc.dwBackBufferCount == 0) {
    return DDERR_INVALIDCAPS;
  }
  if (desc.dwBackBufferCount != 1) return DDERR_UNSUPPORTED;
  front.dwFlags |= DDSD_BACKBUFFERCOUNT;
  front.dwBackBufferCount = 1;
  front.ddsCaps.dwCaps = caps | DDSCAPS_VISIBLE | DDSCAPS_FRONTBUFFER | DDSCAPS_VIDEOMEMORY;
  // Copied once the front is complete, so both buffers agree in size, pitch and format; the back
  // buffer count is then taken out again.
  DDSURFACEDESC back = front;
  back.dwFlags &= ~DDSD_BACKBUFFERCOUNT;
  back.dwBackBufferCount = 0;
  // Built from the caller's flags, not the front's, so that the visible and front buffer flags do
  // not carry over. A requested DDSCAPS_3DDEVICE is kept, and CreateDevice insists on it for its
  // target.
  back.ddsCaps.dwCaps =
      (caps & ~(DDSCAPS_PRIMARYSURFACE)) | DDSCAPS_BACKBUFFER | DDSCAPS_VIDEOMEMORY;
  FakeSurface* primary = FakeSurface::Create("primary", front, display, driver, weak_from_this());
  // The back buffer goes to the primary through AttachOwned; the caller receives just the primary.
  primary->AttachOwned(FakeSurface::Create("backbuffer", back, display, driver, weak_from_this()));
  // Moves the cooperative window to the top left corner at the mode's size, without activating it.
  // This happens for flipping primaries only, as the plain one has returned already.
  if (display->primaryTakesPrimaryMonitor && window != nullptr) {
    SetWindowPos(window, HWND_TOPMOST, 0, 0, static_cast<int>(front.dwWidth),
                 static_cast<int>(front.dwHeight), SWP_NOACTIVATE);
  }
  *out = primary;
  return DD_OK;
}

HRESULT FakeDDrawCore::CreateZBuffer(const DDSURFACEDESC& desc, IDirectDrawSurface** out) {
  const DWORD needed = DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
  if ((desc.dwFlags & needed) != needed || desc.dwWidth == 0 || desc.dwHeight == 0) {
    return DDERR_INVALIDPARAMS;
  }
  // Turns the depth in bits into the matching DDBD flag. A depth such as 12 leaves 0, which fails
  // below with the same error as a depth the hardware does not list.
  DWORD flag = 0;
  switch (desc.dwZBufferBitDepth) {
    case 8:
      flag = DDBD_8;
      break;
    case 16:
      flag = DDBD_16;
      break;
    case 24:
      flag = DDBD_24;
      break;
    case 32:
      flag = DDBD_32;
      break;
    default:
      break;
  }
  if (flag == 0 || (driver->hardwareCaps.dwZBufferBitDepths & flag) == 0) {
    return DDERR_INVALIDPIXELFORMAT;
  }
  // Starts from zero and not from the display mode, because a depth buffer does not take the
  // screen's pixel format.
  DDSURFACEDESC made{};
  made.dwSize = sizeof(DDSURFACEDESC);
  made.dwFlags =
      DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_ZBUFFERBITDEPTH | DDSD_PIXELFORMAT;
  made.dwWidth = desc.dwWidth;
  made.dwHeight = desc.dwHeight;
  // The accepted depths are all multiples of 8, so the division is exact: 640 pixels at 16 bits
  // give 1280 bytes.
  made.lPitch = static_cast<LONG>(desc.dwWidth * desc.dwZBufferBitDepth / 8);
  made.dwZBufferBitDepth = desc.dwZBufferBitDepth;
  made.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  made.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
  made.ddpfPixelFormat.dwZBufferBitDepth = desc.dwZBufferBitDepth;
  // The caller's flags are kept as they are; no memory type is added.
  made.ddsCaps.dwCaps = desc.ddsCaps.dwCaps;
  *out = FakeSurface::Create("zbuffer", made, display, driver, weak_from_this());
  return DD_OK;
}

HRESULT FakeDDrawCore::CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** out,
                                     IUnknown* outer) {
  if (out == nullptr) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  // Arguments are checked before the cooperative level, so bad ones give DDERR_INVALIDPARAMS even
  // if no level was set. EntriesForCaps returning 0 means that the flags are not accepted.
  if (entries == nullptr || FakePalette::EntriesForCaps(flags) == 0) return DDERR_INVALIDPARAMS;
  if (levelCalls == 0) return DDERR_NOCOOPERATIVELEVELSET;
  *out = FakePalette::Create(flags, entries, display);
  return DD_OK;
}

HRESULT FakeDDrawCore::GetCaps(DDCAPS* hardware, DDCAPS* emulation) {
  if (hardware == nullptr && emulation == nullptr) return DDERR_INVALIDPARAMS;
  if (FAILED(driver->getCapsResult)) return driver->getCapsResult;
  // The hardware record is filled before the emulation record's size is checked, so the call can
  // fail with the first one already written.
  HRESULT hr = CopyCaps(hardware, driver->hardwareCaps);
  if (FAILED(hr)) return hr;
  return CopyCaps(emulation, driver->emulationCaps);
}

// The flags and the filter are ignored: modes are reported in the driver's order until the
// callback cancels.
HRESULT FakeDDrawCore::EnumDisplayModes(DWORD, DDSURFACEDESC*, void* context,
                                        LPDDENUMMODESCALLBACK callback) {
  if (callback == nullptr) return DDERR_INVALIDPARAMS;
  if (FAILED(driver->enumModesResult)) return driver->enumModesResult;
  for (const DDSURFACEDESC& mode : driver->modes) {
    // The callback gets a writable pointer, so it is given a copy; writing through it cannot alter
    // the driver's list.
    DDSURFACEDESC copy = mode;
    if (callback(&copy, context) == DDENUMRET_CANCEL) break;
  }
  // Cancelling ends the enumeration early but still counts as success.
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
  HRESULT hr;
  // A true return means the call is already decided and hr holds its result; otherwise hr is not
  // used. The this-> is required because the base class depends on the template parameter, and a
  // bare name would not be looked up in it.
  if (this->Answered("QueryInterface", FakeIidName(iid), out, &hr)) return hr;
  return core_->Query(iid, out);
}

template <class Interface>
HRESULT FakeDirectDrawBase<Interface>::CreatePalette(DWORD flags, PALETTEENTRY* entries,
                                                     IDirectDrawPalette** out, IUnknown* outer) {
  HRESULT hr;
  if (this->Answered("CreatePalette", "flags=" + FakeHex(flags), out, &hr)) return hr;
  return core_->CreatePalette(flags, entries, out, outer);
}

template <class Interface>
HRESULT FakeDirectDrawBase<Interface>::CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** out,
                                                     IUnknown* outer) {
  // The arguments are described before the core has checked them, so a null description must be
  // handled here already.
  std::string args =
      desc == nullptr ? "null"
                      : FakeFormat("flags=0x%lx caps=0x%lx", desc->dwFlags, desc->ddsCaps.dwCaps);
  HRESULT hr;
  if (this->Answered("CreateSurface", args, out, &hr)) return hr;
  return core_->CreateSurface(desc, out, outer);
}

template <class Interface>
HRESULT FakeDirectDrawBase<Interface>::CreateClipper(DWORD flags, IDirectDrawClipper** out,
                                                     IUnknown* outer) {
  HRESULT hr;
  if (this->Answered("CreateClipper", "flags=" + FakeHex(flags), out, &hr)) return hr;
  // Handled here without the core's help: a clipper needs the display but no cooperative level.
  if (out == nullptr || flags != 0) return DDERR_INVALIDPARAMS;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  *out = FakeClipper::Create(core_->display);
  return DD_OK;
}

template <class Interface>
HRESULT FakeDirectDrawBase<Interface>::EnumDisplayModes(DWORD flags, DDSURFACEDESC* filter,
                                                        void* context,
                                                        LPDDENUMMODESCALLBACK callback) {
  // Methods that hand out no object use Enter, where a failure code ends the call before the core
  // sees it.
  HRESULT hr = this->Enter("EnumDisplayModes", "flags=" + FakeHex(flags));
  if (FAILED(hr)) return hr;
  return core_->EnumDisplayModes(flags, filter, context, callback);
}

template <class Interface>
HRESULT FakeDirectDrawBase<Interface>::FlipToGDISurface() {
  HRESULT hr = this->Enter("FlipToGDISurface");
  if (FAILED(hr)) return hr;
  return core_->FlipToGDISurface();
}

template <class Interface>
HRESULT FakeDirectDrawBase<Interface>::GetCaps(DDCAPS* hardware, DDCAPS* emulation) {
  // A null record is reported with size 0, whether or not the core then accepts the call.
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

// The method bodies above are in a source file, so other source files can link to them only
// through these instantiations. They must follow the definitions, as a body defined later would
// not be included.
template class FakeDirectDrawBase<IDirectDraw>;
template class FakeDirectDrawBase<IDirectDraw2>;

FakeDirectDraw* FakeDirectDraw::Create(std::shared_ptr<FakeDDrawCore> core) {
  // The core is copied into the object, not moved, because the next lines still use it.
  auto* object = new FakeDirectDraw("ddraw", core);
  // A plain pointer, so the core does not keep its own interface alive; Finish clears it.
  core->ddraw = object;
  core->display->directDraws.push_back(object);
  return object;
}

// The core's pointer and the display's list are cleared while core_ is still held. The reset comes
// last because it may destroy the core.
void FakeDirectDraw::Finish() {
  core_->ddraw = nullptr;
  Forget(core_->display->directDraws, this);
  core_.reset();
}

HRESULT FakeDirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bpp) {
  HRESULT hr = Enter("SetDisplayMode", FakeFormat("%lux%lux%lu", width, height, bpp));
  if (FAILED(hr)) return hr;
  // This interface has no refresh rate or flags, so modeSets records both as 0.
  return core_->SetDisplayMode(width, height, bpp, 0, 0);
}

FakeDirectDraw2* FakeDirectDraw2::Create(std::shared_ptr<FakeDDrawCore> core) {
  auto* object = new FakeDirectDraw2("ddraw2", core);
  // Unlike IDirectDraw, this interface is not entered in the display's directDraws list.
  core->ddraw2 = object;
  return object;
}

// Each interface lets go of the shared object when it goes, so that the
// object's end (exclusive mode given up, desktop mode back) comes with the
// last release even while released fakes are kept in memory.
void FakeDirectDraw2::Finish() {
  // With the pointer cleared, a later Query creates a new IDirectDraw2 and does not add a
  // reference to the finished one.
  core_->ddraw2 = nullptr;
  core_.reset();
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

void FakeDirect3D2::Finish() {
  // Cleared before core_ is let go, as in the other interfaces, since the pointer lives in the
  // core.
  core_->d3d = nullptr;
  core_.reset();
}

HRESULT FakeDirect3D2::QueryInterface(REFIID iid, void** out) {
  HRESULT hr;
  if (Answered("QueryInterface", FakeIidName(iid), out, &hr)) return hr;
  // Uses the same core query as the DirectDraw interfaces, so asking here for IUnknown returns the
  // IDirectDraw pointer.
  return core_->Query(iid, out);
}

HRESULT FakeDirect3D2::EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) {
  HRESULT hr = Enter("EnumDevices");
  if (FAILED(hr)) return hr;
  if (callback == nullptr) return DDERR_INVALIDPARAMS;
  if (FAILED(core_->driver->enumDevicesResult)) return core_->driver->enumDevicesResult;
  // Iterates over a copy, so a callback that changes the driver's device list cannot disturb the
  // loop.
  const std::vector<FakeDeviceConfig> devices = core_->driver->devices;
  for (const FakeDeviceConfig& device : devices) {
    // The locals give the callback writable storage that lasts for the call. Their defaults are
    // never passed on: a device without a description gets a null pointer, not an empty string.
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

HRESULT FakeDirect3D2::CreateMaterial(IDirect3DMaterial2** out, IUnknown* outer) {
  HRESULT hr;
  if (Answered("CreateMaterial", "", out, &hr)) return hr;
  if (out == nullptr) return DDERR_INVALIDPARAMS;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  *out = FakeMaterial::Create(core_->display);
  return D3D_OK;
}

HRESULT FakeDirect3D2::CreateViewport(IDirect3DViewport2** out, IUnknown* outer) {
  HRESULT hr;
  if (Answered("CreateViewport", "", out, &hr)) return hr;
  if (out == nullptr) return DDERR_INVALIDPARAMS;
  // Aggregation is refused here as in the other creating methods.
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  *out = FakeViewport::Create(core_->display);
  return D3D_OK;
}

HRESULT FakeDirect3D2::CreateDevice(REFCLSID guid, IDirectDrawSurface* surface,
                                    IDirect3DDevice2** out) {
  HRESULT hr;
  if (Answered("CreateDevice", FakeIidName(guid) + " " + FakeLive::LabelOf(surface), out, &hr))
    return hr;
  if (out == nullptr) return DDERR_INVALIDPARAMS;
  const FakeDeviceConfig* config = nullptr;
  for (const FakeDeviceConfig& device : core_->driver->devices) {
    // There is no break, so the last of several entries with the same GUID is chosen. An entry
    // without a GUID cannot match.
    if (device.guid && IsEqualGUID(*device.guid, guid)) config = &device;
  }
  if (config == nullptr) return DDERR_INVALIDPARAMS;
  // Finds the fake behind the interface pointer; a surface the display does not know is refused.
  FakeSurface* target = core_->display->Find(surface);
  if (target == nullptr) return DDERR_INVALIDPARAMS;
  if ((target->Caps() & DDSCAPS_3DDEVICE) == 0) return DDERR_INVALIDCAPS;
  // As Wine's: the hardware device renders only into video memory.
  if (IsEqualGUID(guid, IID_IDirect3DHALDevice) && (target->Caps() & DDSCAPS_SYSTEMMEMORY) != 0) {
    return D3DERR_SURFACENOTINVIDMEM;
  }
  // Wine's Direct3D refuses a palettized render target without a palette.
  if (target->Palettized() && target->Palette() == nullptr) return DDERR_NOPALETTEATTACHED;
  // The device is created after all checks, so a refused call leaves none behind. It gets its
  // texture formats and joins the display before the caller sees it.
  FakeDevice* device = FakeDevice::Create(surface, guid, "device");
  device->textureFormats = core_->driver->textureFormats;
  device->JoinDisplay(core_->display);
  *out = device;
  return D3D_OK;
}
