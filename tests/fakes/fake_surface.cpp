/*
 * Models DirectDraw surfaces, clippers and palettes in memory: calls check their arguments, keep
 * state and references, and count or record what was done, but no pixels move. Calls go through
 * Enter or Answered before they change an object, and a result settled there is returned at once.
 * Surfaces, clippers and palettes put themselves as raw pointers in the lists of a shared
 * FakeDisplay when constructed and take themselves out in Finish. The surface methods use the
 * display's Find to turn a caller's interface pointer into a FakeSurface. The newer surface
 * interfaces are separate objects, each holding a reference to the surface it was asked of.
 */
#include "fakes/fake_surface.h"

#include <algorithm>

#include "fakes/fake_ddraw.h"

// ---- FakeSurface ----------------------------------------------------------

FakeSurface* FakeSurface::Create(const std::string& label, const DDSURFACEDESC& desc,
                                 std::shared_ptr<FakeDisplay> display,
                                 std::shared_ptr<FakeDriverConfig> driver,
                                 std::weak_ptr<FakeDDrawCore> creator) {
  return new FakeSurface(label, desc, std::move(display), std::move(driver), std::move(creator));
}

FakeSurface::FakeSurface(const std::string& label, const DDSURFACEDESC& desc,
                         std::shared_ptr<FakeDisplay> display,
                         std::shared_ptr<FakeDriverConfig> driver,
                         std::weak_ptr<FakeDDrawCore> creator)
    : FakeUnknown(label),
      desc_(desc),
      display_(std::move(display)),
      driver_(std::move(driver)),
      creator_(std::move(creator)) {
  // The parameter has been moved from by now, so the member must be used. The list takes no
  // reference; Finish has to remove the entry, or the display would keep a dangling pointer.
  display_->surfaces.push_back(this);
}

void FakeSurface::Finish() {
  FakeDrop(clipper_);
  FakeDrop(palette_);
  // Newest first, as the attachments were made.
  while (!attached_.empty()) {
    // The entry leaves the list before its reference is dropped, so anything the drop sets off
    // sees a list without it.
    FakeSurface* last = attached_.back();
    attached_.pop_back();
    FakeDrop(last);
  }
  auto& list = display_->surfaces;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool FakeSurface::Palettized() const {
  return (desc_.ddpfPixelFormat.dwFlags & (DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 |
                                           DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) != 0;
}

// Takes over the caller's reference: there is no AddRef here, yet Finish drops one reference per
// entry. The caller must not release the surface afterwards. None of AddAttachedSurface's checks
// apply. Flip treats the first entry as the back buffer, so attach that one before a z-buffer.
void FakeSurface::AttachOwned(FakeSurface* surface) {
  attached_.push_back(surface);
}

HRESULT FakeSurface::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  HRESULT hr;
  if (Answered("QueryInterface", FakeIidName(iid), out, &hr)) return hr;
  if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDirectDrawSurface)) {
    AddRef();
    *out = static_cast<IDirectDrawSurface*>(this);
    return S_OK;
  }
  // Each query makes a new object, so two queries give two different pointers. There is no AddRef
  // on this surface here because the new object takes its own.
  if (IsEqualGUID(iid, IID_IDirectDrawSurface2)) {
    *out = static_cast<IDirectDrawSurface2*>(FakeSurface2::Create(this));
    return S_OK;
  }
  // With refuseSurface3 set, the query falls through to E_NOINTERFACE, which plays a system
  // without this interface. The flag is read on each query, not fixed at creation.
  if (IsEqualGUID(iid, IID_IDirectDrawSurface3) && !driver_->refuseSurface3) {
    *out = static_cast<IDirectDrawSurface3*>(FakeSurface3::Create(this));
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT FakeSurface::AddAttachedSurface(IDirectDrawSurface* surface) {
  HRESULT hr = Enter("AddAttachedSurface", FakeLive::LabelOf(surface));
  if (FAILED(hr)) return hr;
  FakeSurface* fake = display_->Find(surface);
  // Attaching a surface to itself is refused; it would hold a reference to itself that only its
  // own end could drop.
  if (fake == nullptr || fake == this) return DDERR_INVALIDPARAMS;
  // Refusing duplicates keeps one entry and one reference per surface, which DeleteAttachedSurface
  // relies on when it removes one of each.
  if (std::find(attached_.begin(), attached_.end(), fake) != attached_.end()) {
    return DDERR_SURFACEALREADYATTACHED;
  }
  // DirectDraw attaches a z-buffer only to a surface of its own size.
  if ((fake->Caps() & DDSCAPS_ZBUFFER) != 0 &&
      (fake->Width() != Width() || fake->Height() != Height())) {
    // A 640x480 z-buffer offered to an 800x600 surface ends here. Other kinds of surface are
    // attached whatever their size.
    return DDERR_CANNOTATTACHSURFACE;
  }
  fake->AddRef();
  attached_.push_back(fake);
  return DD_OK;
}

HRESULT FakeSurface::DeleteAttachedSurface(DWORD flags, IDirectDrawSurface* surface) {
  HRESULT hr = Enter("DeleteAttachedSurface",
                     FakeFormat("flags=0x%lx %s", flags, FakeLive::LabelOf(surface).c_str()));
  if (FAILED(hr)) return hr;
  FakeSurface* fake = display_->Find(surface);
  auto it = std::find(attached_.begin(), attached_.end(), fake);
  if (fake == nullptr || it == attached_.end()) return DDERR_SURFACENOTATTACHED;
  // The back buffer belongs to the flipping chain; it cannot be detached.
  if ((fake->Caps() & DDSCAPS_BACKBUFFER) != 0) return DDERR_CANNOTDETACHSURFACE;
  // Erasing the entry only removes the pointer; the copy in 'fake' is still needed to drop the
  // reference that the attachment held.
  attached_.erase(it);
  FakeDrop(fake);
  return DD_OK;
}

HRESULT FakeSurface::Flip(IDirectDrawSurface* target, DWORD flags) {
  HRESULT hr =
      Enter("Flip", FakeFormat("target=%s flags=0x%lx", FakeLive::LabelOf(target).c_str(), flags));
  if (FAILED(hr)) return hr;
  // Both bits are required, so only the front of a flipping chain can flip; a back buffer that
  // carries DDSCAPS_FLIP is still refused.
  if ((Caps() & DDSCAPS_FLIP) == 0 || (Caps() & DDSCAPS_FRONTBUFFER) == 0) {
    return DDERR_NOTFLIPPABLE;
  }
  // The oldest attachment counts as the back buffer, whatever its caps. An explicit target must be
  // that very surface, while a null target accepts whatever is there, even nothing.
  FakeSurface* back = attached_.empty() ? nullptr : attached_.front();
  if (target != nullptr) {
    FakeSurface* fake = display_->Find(target);
    if (fake == nullptr || fake != back) return DDERR_INVALIDPARAMS;
  }
  // A lost back buffer fails the flip as a lost front does. The count and flags below change only
  // after every check, so a failed flip leaves them as they were.
  if (lost_ || (back != nullptr && back->IsMarkedLost())) return DDERR_SURFACELOST;
  ++flips_;
  lastFlipFlags_ = flags;
  return DD_OK;
}

HRESULT FakeSurface::GetAttachedSurface(DDSCAPS* caps, IDirectDrawSurface** out) {
  HRESULT hr;
  if (Answered("GetAttachedSurface", caps ? "caps=" + FakeHex(caps->dwCaps) : "null", out, &hr))
    return hr;
  if (caps == nullptr || out == nullptr) return DDERR_INVALIDPARAMS;
  for (FakeSurface* surface : attached_) {
    // All requested bits must be present, and extra bits on the surface do not matter: asking for
    // DDSCAPS_BACKBUFFER finds a surface with DDSCAPS_BACKBUFFER | DDSCAPS_VIDEOMEMORY. The oldest
    // match wins, and a request of 0 matches the first attachment.
    if ((surface->Caps() & caps->dwCaps) == caps->dwCaps) {
      surface->AddRef();
      *out = surface;
      return DD_OK;
    }
  }
  return DDERR_NOTFOUND;
}

HRESULT FakeSurface::GetCaps(DDSCAPS* caps) {
  HRESULT hr = Enter("GetCaps");
  if (FAILED(hr)) return hr;
  if (caps == nullptr) return DDERR_INVALIDPARAMS;
  *caps = desc_.ddsCaps;
  return DD_OK;
}

HRESULT FakeSurface::GetPalette(IDirectDrawPalette** out) {
  HRESULT hr;
  if (Answered("GetPalette", "", out, &hr)) return hr;
  if (out == nullptr) return DDERR_INVALIDPARAMS;
  if (palette_ == nullptr) return DDERR_NOPALETTEATTACHED;
  palette_->AddRef();
  *out = palette_;
  return DD_OK;
}

HRESULT FakeSurface::GetPixelFormat(DDPIXELFORMAT* format) {
  HRESULT hr = Enter("GetPixelFormat");
  if (FAILED(hr)) return hr;
  if (format == nullptr) return DDERR_INVALIDPARAMS;
  *format = desc_.ddpfPixelFormat;
  return DD_OK;
}

HRESULT FakeSurface::GetSurfaceDesc(DDSURFACEDESC* desc) {
  HRESULT hr = Enter("GetSurfaceDesc", desc ? FakeFormat("size=%lu", desc->dwSize) : "null");
  if (FAILED(hr)) return hr;
  // The caller must set dwSize before the call, as DirectDraw demands; a wrong size fails and
  // leaves the structure unwritten.
  if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  *desc = desc_;
  return DD_OK;
}

HRESULT FakeSurface::IsLost() {
  HRESULT hr = Enter("IsLost");
  if (FAILED(hr)) return hr;
  return lost_ ? DDERR_SURFACELOST : DD_OK;
}

HRESULT FakeSurface::Restore() {
  HRESULT hr = Enter("Restore");
  if (FAILED(hr)) return hr;
  // Each surface restores only itself, so the order a consumer restores in
  // shows in the journal.
  lost_ = false;
  // Counts each Restore that gets past Enter, even on a surface that was not lost.
  ++restores_;
  return DD_OK;
}

HRESULT FakeSurface::SetPalette(IDirectDrawPalette* palette) {
  HRESULT hr = Enter("SetPalette", FakeLive::LabelOf(palette));
  if (FAILED(hr)) return hr;
  // A null palette skips the format check, so detaching is accepted on any surface.
  if (palette != nullptr && !Palettized()) return DDERR_INVALIDPIXELFORMAT;
  FakeHold(palette_, palette);
  return DD_OK;
}

HRESULT FakeSurface::SetClipper(IDirectDrawClipper* clipper) {
  HRESULT hr = Enter("SetClipper", FakeLive::LabelOf(clipper));
  if (FAILED(hr)) return hr;
  FakeHold(clipper_, clipper);
  return DD_OK;
}

namespace {

// Right and bottom are exclusive. On a 640x480 surface 0,0,640,480 passes, 0,0,641,480 sticks out,
// and 10,10,10,20 is empty because left equals right.
bool Inside(const RECT& r, LONG width, LONG height) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width &&
         r.bottom <= height;
}

std::string RectText(const RECT* r) {
  return r == nullptr ? "null" : FakeFormat("%ld,%ld,%ld,%ld", r->left, r->top, r->right, r->bottom);
}

}  // namespace

// As Wine's: a rectangle that sticks out of either surface at all, or is
// empty, fails with DDERR_INVALIDRECT and nothing is drawn.
HRESULT FakeSurface::Blt(RECT* destination, IDirectDrawSurface* source, RECT* sourceRect,
                         DWORD flags, DDBLTFX* effects) {
  HRESULT hr = Enter("Blt", FakeFormat("dst=%s src=%s %s flags=0x%lx", RectText(destination).c_str(),
                                       FakeLive::LabelOf(source).c_str(),
                                       RectText(sourceRect).c_str(), flags));
  if (FAILED(hr)) return hr;
  (void)effects;
  FakeSurface* from = display_->Find(source);
  if (from == nullptr) return DDERR_INVALIDPARAMS;
  // A null rectangle stands for the whole of its own surface, so the source default is built from
  // the source's size, not this one's.
  const RECT whole = {0, 0, static_cast<LONG>(Width()), static_cast<LONG>(Height())};
  const RECT fromWhole = {0, 0, static_cast<LONG>(from->Width()), static_cast<LONG>(from->Height())};
  const RECT to = destination != nullptr ? *destination : whole;
  const RECT in = sourceRect != nullptr ? *sourceRect : fromWhole;
  if (!Inside(to, whole.right, whole.bottom) || !Inside(in, fromWhole.right, fromWhole.bottom)) {
    return DDERR_INVALIDRECT;
  }
  // Comes after the rectangle check, so a bad rectangle on a lost surface reports
  // DDERR_INVALIDRECT.
  if (lost_ || from->IsMarkedLost()) return DDERR_SURFACELOST;
  // Stores the resolved rectangles, never null ones; their sizes may differ, as in a stretch. The
  // source is kept without a reference, so the record does not keep it alive.
  blts_.push_back({to, from, in, flags});
  return DD_OK;
}

// ---- FakeClipper ----------------------------------------------------------

FakeClipper* FakeClipper::Create(std::shared_ptr<FakeDisplay> display) {
  return new FakeClipper(std::move(display));
}

FakeClipper::FakeClipper(std::shared_ptr<FakeDisplay> display)
    : FakeUnknown("clipper"), display_(std::move(display)) {
  display_->clippers.push_back(this);
}

void FakeClipper::Finish() {
  auto& list = display_->clippers;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

HRESULT FakeClipper::QueryInterface(REFIID iid, void** out) {
  return AnswerSelf(iid, IID_IDirectDrawClipper, out);
}

HRESULT FakeClipper::GetHWnd(HWND* window) {
  HRESULT hr = Enter("GetHWnd");
  if (FAILED(hr)) return hr;
  if (window == nullptr) return DDERR_INVALIDPARAMS;
  *window = window_;
  return DD_OK;
}

HRESULT FakeClipper::SetHWnd(DWORD flags, HWND window) {
  HRESULT hr = Enter("SetHWnd", FakeFormat("flags=0x%lx hwnd=%p", flags, static_cast<void*>(window)));
  if (FAILED(hr)) return hr;
  // Only the flags are checked. A null window is stored like any other, and GetHWnd then succeeds
  // and reports null.
  if (flags != 0) return DDERR_INVALIDPARAMS;
  window_ = window;
  return DD_OK;
}

// ---- FakeSurface3 ---------------------------------------------------------

template <class Interface>
FakeSurfaceFace<Interface>::FakeSurfaceFace(const char* label, const IID& iid,
                                            FakeSurface* surface)
    : FakeUnknown<Interface>(label), iid_(iid), surface_(surface) {
  // This reference keeps the surface alive as long as this object, even after the consumer has
  // released the surface itself; Finish gives it back.
  surface_->AddRef();
}

template <class Interface>
void FakeSurfaceFace<Interface>::Finish() {
  FakeDrop(surface_);
}

template <class Interface>
HRESULT FakeSurfaceFace<Interface>::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  HRESULT hr = this->Enter("QueryInterface", FakeIidName(iid));
  if (FAILED(hr)) return hr;
  if (IsEqualGUID(iid, iid_)) {
    this->AddRef();
    *out = static_cast<Interface*>(this);
    return S_OK;
  }
  // COM identity requires every interface of an object to give the same IUnknown pointer, so the
  // surface answers here, not this object. The reference added is therefore the surface's.
  if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDirectDrawSurface)) {
    surface_->AddRef();
    *out = static_cast<IDirectDrawSurface*>(surface_);
    return S_OK;
  }
  return E_NOINTERFACE;
}

template <class Interface>
HRESULT FakeSurfaceFace<Interface>::GetDDInterface(void** out) {
  if (out == nullptr) return E_POINTER;
  HRESULT hr;
  if (this->Answered("GetDDInterface", "", out, &hr)) return hr;
  // The surface holds its creator weakly. Locking it gives null once the creator is gone, and
  // otherwise keeps it alive until Query has returned.
  std::shared_ptr<FakeDDrawCore> creator = surface_->Creator();
  if (creator == nullptr) return DDERR_INVALIDOBJECT;
  return creator->Query(IID_IDirectDraw, out);
}

// The template's members are defined in this file only, so they are instantiated here for both
// interfaces; another interface would need its own line.
template class FakeSurfaceFace<IDirectDrawSurface2>;
template class FakeSurfaceFace<IDirectDrawSurface3>;

FakeSurface2* FakeSurface2::Create(FakeSurface* surface) {
  return new FakeSurface2(surface);
}

// The base keeps the IID by reference, so it must outlive the object, as this global constant
// does.
FakeSurface2::FakeSurface2(FakeSurface* surface)
    : FakeSurfaceFace("surface2", IID_IDirectDrawSurface2, surface) {}

FakeSurface3* FakeSurface3::Create(FakeSurface* surface) {
  return new FakeSurface3(surface);
}

FakeSurface3::FakeSurface3(FakeSurface* surface)
    : FakeSurfaceFace("surface3", IID_IDirectDrawSurface3, surface) {}

// ---- FakePalette ----------------------------------------------------------

DWORD FakePalette::EntriesForCaps(DWORD caps) {
  // The smallest depth wins when several bits are set: DDPCAPS_4BIT | DDPCAPS_8BIT gives 16.
  if ((caps & DDPCAPS_1BIT) != 0) return 2;
  if ((caps & DDPCAPS_2BIT) != 0) return 4;
  if ((caps & DDPCAPS_4BIT) != 0) return 16;
  if ((caps & DDPCAPS_8BIT) != 0) return 256;
  return 0;
}

FakePalette* FakePalette::Create(DWORD caps, const PALETTEENTRY* entries,
                                 std::shared_ptr<FakeDisplay> display) {
  return new FakePalette(caps, entries, std::move(display));
}

// Reads as many entries as the caps call for, so 'entries' must hold at least that many: 256 for
// DDPCAPS_8BIT. Caps without a depth bit give an empty palette.
FakePalette::FakePalette(DWORD caps, const PALETTEENTRY* entries,
                         std::shared_ptr<FakeDisplay> display)
    : FakeUnknown("palette"),
      caps_(caps),
      entries_(entries, entries + EntriesForCaps(caps)),
      display_(std::move(display)) {
  display_->palettes.push_back(this);
}

void FakePalette::Finish() {
  auto& list = display_->palettes;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

HRESULT FakePalette::QueryInterface(REFIID iid, void** out) {
  return AnswerSelf(iid, IID_IDirectDrawPalette, out);
}

HRESULT FakePalette::GetCaps(DWORD* caps) {
  HRESULT hr = Enter("GetCaps");
  if (FAILED(hr)) return hr;
  if (caps == nullptr) return DDERR_INVALIDPARAMS;
  *caps = caps_;
  return DD_OK;
}

HRESULT FakePalette::GetEntries(DWORD flags, DWORD base, DWORD count, PALETTEENTRY* entries) {
  HRESULT hr =
      Enter("GetEntries", FakeFormat("flags=0x%lx base=%lu count=%lu", flags, base, count));
  if (FAILED(hr)) return hr;
  // Subtracting avoids the wrap that base + count could suffer, and testing base first keeps the
  // subtraction from going below zero. With 256 entries, base 250 takes a count of 6 but not 7;
  // base 256 takes only 0.
  if (entries == nullptr || base > entries_.size() || count > entries_.size() - base) {
    return DDERR_INVALIDPARAMS;
  }
  std::copy(entries_.begin() + base, entries_.begin() + base + count, entries);
  return DD_OK;
}

HRESULT FakePalette::SetEntries(DWORD flags, DWORD base, DWORD count, PALETTEENTRY* entries) {
  HRESULT hr =
      Enter("SetEntries", FakeFormat("flags=0x%lx base=%lu count=%lu", flags, base, count));
  if (FAILED(hr)) return hr;
  if (entries == nullptr || base > entries_.size() || count > entries_.size() - base) {
    return DDERR_INVALIDPARAMS;
  }
  // Overwrites in place after the same range check as GetEntries, so the number of entries never
  // changes and a refused call alters nothing.
  std::copy(entries, entries + count, entries_.begin() + base);
  return DD_OK;
}
