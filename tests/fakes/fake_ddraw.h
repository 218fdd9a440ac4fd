#pragma once

// The fake DirectDraw object of one driver, seen through its interfaces
// IDirectDraw ("ddraw"), IDirectDraw2 ("ddraw2") and IDirect3D2 ("d3d").
// Each interface is its own fake object with its own reference count (as
// in Wine, where each interface of the object counts separately); they
// share one FakeDDrawCore, and QueryInterface between them hands out the
// live one of the asked interface or creates it.

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <memory>

#include "fakes/fake_com.h"
#include "fakes/fake_world.h"

class FakeDirectDraw;
class FakeDirectDraw2;
class FakeDirect3D2;

struct FakeDDrawCore : std::enable_shared_from_this<FakeDDrawCore> {
  std::shared_ptr<FakeDriverConfig> driver;
  std::shared_ptr<FakeDisplay> display;
  // The live interfaces (not references).
  FakeDirectDraw* ddraw = nullptr;
  FakeDirectDraw2* ddraw2 = nullptr;
  FakeDirect3D2* d3d = nullptr;
  // SetCooperativeLevel: the last window and flags, and how often.
  HWND window = nullptr;
  DWORD level = 0;
  int levelCalls = 0;
  // Whether this object changed the display mode (and has not restored
  // it): DirectDraw puts the desktop mode back when such an object goes.
  bool changedMode = false;
  int flipsToGdi = 0;

  ~FakeDDrawCore();

  // QueryInterface shared by the three interfaces (IUnknown answers with
  // the IDirectDraw interface).
  HRESULT Query(REFIID iid, void** out);
  HRESULT SetCooperativeLevel(HWND window, DWORD flags);
  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refresh, DWORD flags);
  HRESULT RestoreDisplayMode();
  HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** out, IUnknown* outer);
  HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** out,
                        IUnknown* outer);
  HRESULT GetCaps(DDCAPS* hardware, DDCAPS* emulation);
  HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC* filter, void* context,
                           LPDDENUMMODESCALLBACK callback);
  HRESULT GetDisplayMode(DDSURFACEDESC* desc);
  HRESULT FlipToGDISurface();

 private:
  HRESULT CreatePrimary(const DDSURFACEDESC& desc, IDirectDrawSurface** out);
  HRESULT CreateZBuffer(const DDSURFACEDESC& desc, IDirectDrawSurface** out);
};

// The methods IDirectDraw and IDirectDraw2 have in common.
template <class Interface>
class FakeDirectDrawBase : public FakeUnknown<Interface> {
 public:
  FakeDDrawCore& Core() { return *core_; }
  const std::shared_ptr<FakeDDrawCore>& SharedCore() const { return core_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  FAKE_UNMODELLED(Compact)
  HRESULT STDMETHODCALLTYPE CreateClipper(DWORD flags, IDirectDrawClipper** out,
                                          IUnknown* outer) override;
  HRESULT STDMETHODCALLTYPE CreatePalette(DWORD flags, PALETTEENTRY* entries,
                                          IDirectDrawPalette** out, IUnknown* outer) override;
  HRESULT STDMETHODCALLTYPE CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** out,
                                          IUnknown* outer) override;
  FAKE_UNMODELLED(DuplicateSurface, IDirectDrawSurface*, IDirectDrawSurface**)
  HRESULT STDMETHODCALLTYPE EnumDisplayModes(DWORD flags, DDSURFACEDESC* filter, void* context,
                                             LPDDENUMMODESCALLBACK callback) override;
  FAKE_UNMODELLED(EnumSurfaces, DWORD, DDSURFACEDESC*, void*, LPDDENUMSURFACESCALLBACK)
  HRESULT STDMETHODCALLTYPE FlipToGDISurface() override;
  HRESULT STDMETHODCALLTYPE GetCaps(DDCAPS* hardware, DDCAPS* emulation) override;
  HRESULT STDMETHODCALLTYPE GetDisplayMode(DDSURFACEDESC* desc) override;
  FAKE_UNMODELLED(GetFourCCCodes, DWORD*, DWORD*)
  FAKE_UNMODELLED(GetGDISurface, IDirectDrawSurface**)
  FAKE_UNMODELLED(GetMonitorFrequency, DWORD*)
  FAKE_UNMODELLED(GetScanLine, DWORD*)
  FAKE_UNMODELLED(GetVerticalBlankStatus, BOOL*)
  FAKE_UNMODELLED(Initialize, GUID*)
  HRESULT STDMETHODCALLTYPE RestoreDisplayMode() override;
  HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) override;
  FAKE_UNMODELLED(WaitForVerticalBlank, DWORD, HANDLE)

 protected:
  FakeDirectDrawBase(const char* label, std::shared_ptr<FakeDDrawCore> core)
      : FakeUnknown<Interface>(label), core_(std::move(core)) {}
  std::shared_ptr<FakeDDrawCore> core_;
};

class FakeDirectDraw : public FakeDirectDrawBase<IDirectDraw> {
 public:
  // A new object with one reference for a driver of a world's display.
  static FakeDirectDraw* Create(std::shared_ptr<FakeDDrawCore> core);
  HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD width, DWORD height, DWORD bpp) override;

 private:
  using FakeDirectDrawBase::FakeDirectDrawBase;
  void Finish() override;
};

class FakeDirectDraw2 : public FakeDirectDrawBase<IDirectDraw2> {
 public:
  static FakeDirectDraw2* Create(std::shared_ptr<FakeDDrawCore> core);
  HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refresh,
                                           DWORD flags) override;
  FAKE_UNMODELLED(GetAvailableVidMem, DDSCAPS*, DWORD*, DWORD*)

 private:
  using FakeDirectDrawBase::FakeDirectDrawBase;
  void Finish() override;
};

class FakeDirect3D2 : public FakeUnknown<IDirect3D2> {
 public:
  static FakeDirect3D2* Create(std::shared_ptr<FakeDDrawCore> core);
  FakeDDrawCore& Core() { return *core_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) override;
  FAKE_UNMODELLED(CreateLight, IDirect3DLight**, IUnknown*)
  HRESULT STDMETHODCALLTYPE CreateMaterial(IDirect3DMaterial2** out, IUnknown* outer) override;
  HRESULT STDMETHODCALLTYPE CreateViewport(IDirect3DViewport2** out, IUnknown* outer) override;
  FAKE_UNMODELLED(FindDevice, D3DFINDDEVICESEARCH*, D3DFINDDEVICERESULT*)
  HRESULT STDMETHODCALLTYPE CreateDevice(REFCLSID guid, IDirectDrawSurface* surface,
                                         IDirect3DDevice2** out) override;

 private:
  FakeDirect3D2(std::shared_ptr<FakeDDrawCore> core)
      : FakeUnknown<IDirect3D2>("d3d"), core_(std::move(core)) {}
  void Finish() override;
  std::shared_ptr<FakeDDrawCore> core_;
};
