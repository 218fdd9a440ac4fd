#pragma once

// Fake DirectDraw surfaces and palettes.
//
// A flipping primary ("primary") holds one reference to its back buffer
// ("backbuffer") as an attached surface; GetAttachedSurface(DDSCAPS_BACKBUFFER)
// hands it out with a new reference. A z-buffer ("zbuffer") attached with
// AddAttachedSurface is held by the surface it is attached to until
// DeleteAttachedSurface or the end of that surface. SetPalette holds the
// palette. So whatever a consumer forgets to release stays alive.

#include <windows.h>
#include <ddraw.h>

#include <memory>
#include <vector>

#include "fakes/fake_com.h"
#include "fakes/fake_world.h"

struct FakeDDrawCore;

class FakeSurface : public FakeUnknown<IDirectDrawSurface> {
 public:
  // A new surface with one reference. 'desc' is complete (dwSize 108).
  static FakeSurface* Create(const std::string& label, const DDSURFACEDESC& desc,
                             std::shared_ptr<FakeDisplay> display,
                             std::shared_ptr<FakeDriverConfig> driver,
                             std::weak_ptr<FakeDDrawCore> creator);

  const DDSURFACEDESC& Desc() const { return desc_; }
  DWORD Width() const { return desc_.dwWidth; }
  DWORD Height() const { return desc_.dwHeight; }
  DWORD Bpp() const { return desc_.ddpfPixelFormat.dwRGBBitCount; }
  DWORD Caps() const { return desc_.ddsCaps.dwCaps; }
  bool Palettized() const;
  // The surfaces this one holds as attached (the back buffer of a
  // primary, a z-buffer), oldest first.
  const std::vector<FakeSurface*>& Attached() const { return attached_; }
  IDirectDrawPalette* Palette() const { return palette_; }
  // Lost surfaces answer IsLost, Flip and the like with DDERR_SURFACELOST
  // until Restore.
  void MarkLost(bool lost = true) { lost_ = lost; }
  bool IsMarkedLost() const { return lost_; }
  int Flips() const { return flips_; }
  int Restores() const { return restores_; }
  DWORD LastFlipFlags() const { return lastFlipFlags_; }
  // Each Blt that succeeded onto this surface, oldest first.
  struct BltRecord {
    RECT destination;
    FakeSurface* source;
    RECT sourceRect;
    DWORD flags;
  };
  const std::vector<BltRecord>& Blts() const { return blts_; }
  IDirectDrawClipper* Clipper() const { return clipper_; }
  std::shared_ptr<FakeDDrawCore> Creator() const { return creator_.lock(); }

  // Holds 'surface' as attached without a call (builds flipping chains).
  void AttachOwned(FakeSurface* surface);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE AddAttachedSurface(IDirectDrawSurface* surface) override;
  FAKE_UNMODELLED(AddOverlayDirtyRect, RECT*)
  HRESULT STDMETHODCALLTYPE Blt(RECT* destination, IDirectDrawSurface* source, RECT* sourceRect,
                                DWORD flags, DDBLTFX* effects) override;
  FAKE_UNMODELLED(BltBatch, DDBLTBATCH*, DWORD, DWORD)
  FAKE_UNMODELLED(BltFast, DWORD, DWORD, IDirectDrawSurface*, RECT*, DWORD)
  HRESULT STDMETHODCALLTYPE DeleteAttachedSurface(DWORD flags,
                                                  IDirectDrawSurface* surface) override;
  FAKE_UNMODELLED(EnumAttachedSurfaces, void*, LPDDENUMSURFACESCALLBACK)
  FAKE_UNMODELLED(EnumOverlayZOrders, DWORD, void*, LPDDENUMSURFACESCALLBACK)
  HRESULT STDMETHODCALLTYPE Flip(IDirectDrawSurface* target, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE GetAttachedSurface(DDSCAPS* caps, IDirectDrawSurface** out) override;
  FAKE_UNMODELLED(GetBltStatus, DWORD)
  HRESULT STDMETHODCALLTYPE GetCaps(DDSCAPS* caps) override;
  FAKE_UNMODELLED(GetClipper, IDirectDrawClipper**)
  FAKE_UNMODELLED(GetColorKey, DWORD, DDCOLORKEY*)
  FAKE_UNMODELLED(GetDC, HDC*)
  FAKE_UNMODELLED(GetFlipStatus, DWORD)
  FAKE_UNMODELLED(GetOverlayPosition, LONG*, LONG*)
  HRESULT STDMETHODCALLTYPE GetPalette(IDirectDrawPalette** out) override;
  HRESULT STDMETHODCALLTYPE GetPixelFormat(DDPIXELFORMAT* format) override;
  HRESULT STDMETHODCALLTYPE GetSurfaceDesc(DDSURFACEDESC* desc) override;
  FAKE_UNMODELLED(Initialize, IDirectDraw*, DDSURFACEDESC*)
  HRESULT STDMETHODCALLTYPE IsLost() override;
  FAKE_UNMODELLED(Lock, RECT*, DDSURFACEDESC*, DWORD, HANDLE)
  FAKE_UNMODELLED(ReleaseDC, HDC)
  HRESULT STDMETHODCALLTYPE Restore() override;
  HRESULT STDMETHODCALLTYPE SetClipper(IDirectDrawClipper* clipper) override;
  FAKE_UNMODELLED(SetColorKey, DWORD, DDCOLORKEY*)
  FAKE_UNMODELLED(SetOverlayPosition, LONG, LONG)
  HRESULT STDMETHODCALLTYPE SetPalette(IDirectDrawPalette* palette) override;
  FAKE_UNMODELLED(Unlock, void*)
  FAKE_UNMODELLED(UpdateOverlay, RECT*, IDirectDrawSurface*, RECT*, DWORD, DDOVERLAYFX*)
  FAKE_UNMODELLED(UpdateOverlayDisplay, DWORD)
  FAKE_UNMODELLED(UpdateOverlayZOrder, DWORD, IDirectDrawSurface*)

 private:
  FakeSurface(const std::string& label, const DDSURFACEDESC& desc,
              std::shared_ptr<FakeDisplay> display, std::shared_ptr<FakeDriverConfig> driver,
              std::weak_ptr<FakeDDrawCore> creator);
  void Finish() override;

  DDSURFACEDESC desc_;
  std::shared_ptr<FakeDisplay> display_;
  std::shared_ptr<FakeDriverConfig> driver_;
  std::weak_ptr<FakeDDrawCore> creator_;
  std::vector<FakeSurface*> attached_;
  IDirectDrawPalette* palette_ = nullptr;
  IDirectDrawClipper* clipper_ = nullptr;
  std::vector<BltRecord> blts_;
  bool lost_ = false;
  int flips_ = 0;
  int restores_ = 0;
  DWORD lastFlipFlags_ = 0;
};

// The IDirectDrawSurface2 and IDirectDrawSurface3 answers of a surface
// ("surface2", "surface3"): each holds a reference to its surface and
// models IUnknown and GetDDInterface, which hands out the IDirectDraw of
// the object that made the surface.
template <class Interface>
class FakeSurfaceFace : public FakeUnknown<Interface> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  FAKE_UNMODELLED(AddAttachedSurface, Interface*)
  FAKE_UNMODELLED(AddOverlayDirtyRect, RECT*)
  FAKE_UNMODELLED(Blt, RECT*, Interface*, RECT*, DWORD, DDBLTFX*)
  FAKE_UNMODELLED(BltBatch, DDBLTBATCH*, DWORD, DWORD)
  FAKE_UNMODELLED(BltFast, DWORD, DWORD, Interface*, RECT*, DWORD)
  FAKE_UNMODELLED(DeleteAttachedSurface, DWORD, Interface*)
  FAKE_UNMODELLED(EnumAttachedSurfaces, void*, LPDDENUMSURFACESCALLBACK)
  FAKE_UNMODELLED(EnumOverlayZOrders, DWORD, void*, LPDDENUMSURFACESCALLBACK)
  FAKE_UNMODELLED(Flip, Interface*, DWORD)
  FAKE_UNMODELLED(GetAttachedSurface, DDSCAPS*, Interface**)
  FAKE_UNMODELLED(GetBltStatus, DWORD)
  FAKE_UNMODELLED(GetCaps, DDSCAPS*)
  FAKE_UNMODELLED(GetClipper, IDirectDrawClipper**)
  FAKE_UNMODELLED(GetColorKey, DWORD, DDCOLORKEY*)
  FAKE_UNMODELLED(GetDC, HDC*)
  FAKE_UNMODELLED(GetFlipStatus, DWORD)
  FAKE_UNMODELLED(GetOverlayPosition, LONG*, LONG*)
  FAKE_UNMODELLED(GetPalette, IDirectDrawPalette**)
  FAKE_UNMODELLED(GetPixelFormat, DDPIXELFORMAT*)
  FAKE_UNMODELLED(GetSurfaceDesc, DDSURFACEDESC*)
  FAKE_UNMODELLED(Initialize, IDirectDraw*, DDSURFACEDESC*)
  FAKE_UNMODELLED(IsLost)
  FAKE_UNMODELLED(Lock, RECT*, DDSURFACEDESC*, DWORD, HANDLE)
  FAKE_UNMODELLED(ReleaseDC, HDC)
  FAKE_UNMODELLED(Restore)
  FAKE_UNMODELLED(SetClipper, IDirectDrawClipper*)
  FAKE_UNMODELLED(SetColorKey, DWORD, DDCOLORKEY*)
  FAKE_UNMODELLED(SetOverlayPosition, LONG, LONG)
  FAKE_UNMODELLED(SetPalette, IDirectDrawPalette*)
  FAKE_UNMODELLED(Unlock, void*)
  FAKE_UNMODELLED(UpdateOverlay, RECT*, Interface*, RECT*, DWORD, DDOVERLAYFX*)
  FAKE_UNMODELLED(UpdateOverlayDisplay, DWORD)
  FAKE_UNMODELLED(UpdateOverlayZOrder, DWORD, Interface*)
  HRESULT STDMETHODCALLTYPE GetDDInterface(void** out) override;
  FAKE_UNMODELLED(PageLock, DWORD)
  FAKE_UNMODELLED(PageUnlock, DWORD)

 protected:
  // 'iid' is the interface's own IID, which QueryInterface answers with
  // this object.
  FakeSurfaceFace(const char* label, const IID& iid, FakeSurface* surface);
  void Finish() override;

 private:
  const IID& iid_;
  FakeSurface* surface_;
};

class FakeSurface2 : public FakeSurfaceFace<IDirectDrawSurface2> {
 public:
  static FakeSurface2* Create(FakeSurface* surface);

 private:
  explicit FakeSurface2(FakeSurface* surface);
};

class FakeSurface3 : public FakeSurfaceFace<IDirectDrawSurface3> {
 public:
  static FakeSurface3* Create(FakeSurface* surface);
  FAKE_UNMODELLED(SetSurfaceDesc, DDSURFACEDESC*, DWORD)

 private:
  explicit FakeSurface3(FakeSurface* surface);
};

// A palette ("palette") of 2, 4, 16 or 256 entries by its caps.
class FakePalette : public FakeUnknown<IDirectDrawPalette> {
 public:
  // Copies the caps' number of entries from 'entries'.
  static FakePalette* Create(DWORD caps, const PALETTEENTRY* entries,
                             std::shared_ptr<FakeDisplay> display);
  // Entries per caps flag (DDPCAPS_1BIT → 2, ...); 0 without one.
  static DWORD EntriesForCaps(DWORD caps);

  DWORD PaletteCaps() const { return caps_; }
  const std::vector<PALETTEENTRY>& Entries() const { return entries_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE GetCaps(DWORD* caps) override;
  HRESULT STDMETHODCALLTYPE GetEntries(DWORD flags, DWORD base, DWORD count,
                                       PALETTEENTRY* entries) override;
  FAKE_UNMODELLED(Initialize, IDirectDraw*, DWORD, PALETTEENTRY*)
  HRESULT STDMETHODCALLTYPE SetEntries(DWORD flags, DWORD base, DWORD count,
                                       PALETTEENTRY* entries) override;

 private:
  FakePalette(DWORD caps, const PALETTEENTRY* entries, std::shared_ptr<FakeDisplay> display);
  void Finish() override;
  DWORD caps_;
  std::vector<PALETTEENTRY> entries_;
  std::shared_ptr<FakeDisplay> display_;
};

// A clipper ("clipper"): SetHWnd names the window whose visible region a
// surface's Blt is clipped to; the model keeps the window and nothing else.
class FakeClipper : public FakeUnknown<IDirectDrawClipper> {
 public:
  static FakeClipper* Create(std::shared_ptr<FakeDisplay> display);
  HWND Window() const { return window_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  FAKE_UNMODELLED(GetClipList, RECT*, RGNDATA*, DWORD*)
  HRESULT STDMETHODCALLTYPE GetHWnd(HWND* window) override;
  FAKE_UNMODELLED(Initialize, IDirectDraw*, DWORD)
  FAKE_UNMODELLED(IsClipListChanged, BOOL*)
  FAKE_UNMODELLED(SetClipList, RGNDATA*, DWORD)
  HRESULT STDMETHODCALLTYPE SetHWnd(DWORD flags, HWND window) override;

 private:
  explicit FakeClipper(std::shared_ptr<FakeDisplay> display);
  void Finish() override;
  std::shared_ptr<FakeDisplay> display_;
  HWND window_ = nullptr;
};
