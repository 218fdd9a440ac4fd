#pragma once

// A small behavioural model of DirectDraw and Direct3D for the context's
// tests, built on the shared journal, failure injection and live registry
// of fakes/fake_core.h. Objects count references and delete themselves at
// zero; owners hold references the way DirectDraw's do (the primary holds
// its back buffer, a surface its palette and attached z-buffer, a device
// its render target and viewports), so a reference the context forgets to
// release keeps an object alive and shows in FakeLive.

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <string>
#include <vector>

#include "fake_display_stubs.h"
#include "fakes/fake_core.h"

namespace ctxfake {

struct FakeMode {
  DWORD width, height, bits;
  bool operator==(const FakeMode&) const = default;
};

// The fake display: what it accepts and what it currently shows.
struct FakeDisplay {
  FakeMode desktop = {1024, 768, 32};
  FakeMode current = {1024, 768, 32};
  std::vector<FakeMode> refusedModes;  // SetDisplayMode answers DDERR_INVALIDMODE
  bool offerDirectDraw2 = true;
  int screenPaletteSize = 256;  // what GetDeviceCaps(SIZEPALETTE) reports
  int messageBoxes = 0;
  std::string lastMessageBoxText;
};
extern FakeDisplay g_fakeDisplay;

// Resets the display, the journal and the failures, and points g_platform
// at the fakes (DirectDrawCreate, MessageBoxA and the screen palette).
void InstallFakeDisplay();
// Puts the real platform back.
void RemoveFakeDisplay();

// The system palette colour the fake screen reports for entry i.
PALETTEENTRY FakeSystemColour(DWORD i);
DDPIXELFORMAT FakePixelFormat(DWORD bits);

template <class Interface>
class FakeCom : public Interface {
 public:
  explicit FakeCom(const std::string& label) : label_(label) { FakeLive::Register(this, label); }
  virtual ~FakeCom() { FakeLive::Unregister(this); }
  STDMETHOD(QueryInterface)(REFIID, void** out) override {
    HRESULT hr = Enter("QueryInterface");
    *out = nullptr;
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
  STDMETHOD_(ULONG, Release)() override {
    FakeJournal::Record(this, label_, "Release", "");
    return Drop();
  }
  // Release by another fake (an owner letting go), kept out of the journal.
  ULONG Drop() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT Enter(const std::string& method, const std::string& args = "") {
    return FakeEnter(this, label_, method, args);
  }
  const std::string& label() const { return label_; }
  ULONG refs() const { return refs_; }

 private:
  std::string label_;
  ULONG refs_ = 1;
};

class FakePalette : public FakeCom<StubIDirectDrawPalette> {
 public:
  FakePalette(DWORD caps, const PALETTEENTRY* initial);
  STDMETHOD(GetEntries)(DWORD flags, DWORD start, DWORD count, PALETTEENTRY* out) override;
  STDMETHOD(SetEntries)(DWORD flags, DWORD start, DWORD count, PALETTEENTRY* in) override;
  std::vector<PALETTEENTRY> entries;
};

class FakeSurface : public FakeCom<StubIDirectDrawSurface> {
 public:
  FakeSurface(const std::string& label, DWORD width, DWORD height, const DDPIXELFORMAT& format,
              DWORD caps);
  ~FakeSurface() override;
  STDMETHOD(GetSurfaceDesc)(DDSURFACEDESC* desc) override;
  STDMETHOD(GetAttachedSurface)(DDSCAPS* caps, IDirectDrawSurface** out) override;
  STDMETHOD(AddAttachedSurface)(IDirectDrawSurface* surface) override;
  STDMETHOD(DeleteAttachedSurface)(DWORD flags, IDirectDrawSurface* surface) override;
  STDMETHOD(SetPalette)(IDirectDrawPalette* palette) override;
  STDMETHOD(Flip)(IDirectDrawSurface* target, DWORD flags) override;
  STDMETHOD(IsLost)() override;
  STDMETHOD(Restore)() override;

  DWORD width, height, caps;
  DDPIXELFORMAT format;
  DWORD zBufferBits = 0;
  bool lost = false;
  FakeSurface* backBuffer = nullptr;  // owned reference, primary only
  FakeSurface* attached = nullptr;    // owned reference (z-buffer)
  FakePalette* palette = nullptr;     // owned reference
};

class FakeViewport : public FakeCom<StubIDirect3DViewport2> {
 public:
  FakeViewport() : FakeCom("viewport") {}
  STDMETHOD(SetViewport2)(D3DVIEWPORT2* params) override;
  D3DVIEWPORT2 params = {};
};

class FakeDevice : public FakeCom<StubIDirect3DDevice2> {
 public:
  FakeDevice(const GUID& guid, FakeSurface* target);
  ~FakeDevice() override;
  STDMETHOD(AddViewport)(IDirect3DViewport2* viewport) override;
  STDMETHOD(DeleteViewport)(IDirect3DViewport2* viewport) override;
  STDMETHOD(SetCurrentViewport)(IDirect3DViewport2* viewport) override;
  STDMETHOD(EnumTextureFormats)(LPD3DENUMTEXTUREFORMATSCALLBACK callback, void* context) override;
  GUID guid;
  FakeSurface* target;                   // owned reference
  std::vector<FakeViewport*> viewports;  // owned references
  FakeViewport* current = nullptr;
};

class FakeDirect3D : public FakeCom<StubIDirect3D2> {
 public:
  FakeDirect3D() : FakeCom("d3d") {}
  STDMETHOD(CreateDevice)
  (REFCLSID guid, IDirectDrawSurface* surface, IDirect3DDevice2** out) override;
  STDMETHOD(CreateViewport)(IDirect3DViewport2** out, IUnknown* outer) override;
};

class FakeDirectDraw2 : public FakeCom<StubIDirectDraw2> {
 public:
  FakeDirectDraw2() : FakeCom("ddraw2") {}
  STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
  STDMETHOD(SetCooperativeLevel)(HWND window, DWORD flags) override;
  STDMETHOD(SetDisplayMode)
  (DWORD width, DWORD height, DWORD bits, DWORD refresh, DWORD flags) override;
  STDMETHOD(RestoreDisplayMode)() override;
  STDMETHOD(CreateSurface)(DDSURFACEDESC* desc, IDirectDrawSurface** out, IUnknown* outer) override;
  STDMETHOD(CreatePalette)
  (DWORD caps, PALETTEENTRY* entries, IDirectDrawPalette** out, IUnknown* outer) override;
  STDMETHOD(FlipToGDISurface)() override;
  bool exclusive = false;
};

class FakeDirectDraw : public FakeCom<StubIDirectDraw> {
 public:
  FakeDirectDraw() : FakeCom("ddraw") {}
  STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
};

}  // namespace ctxfake
