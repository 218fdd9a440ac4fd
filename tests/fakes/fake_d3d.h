#pragma once

// Fake Direct3D viewports ("viewport") and materials ("material"), made by
// the fake IDirect3D2.

#include <windows.h>
#include <d3d.h>

#include <memory>
#include <vector>

#include "fakes/fake_com.h"
#include "fakes/fake_world.h"

// One Clear call: its rectangles and flags.
struct FakeClear {
  std::vector<D3DRECT> rects;
  DWORD flags;
};

class FakeViewport : public FakeUnknown<IDirect3DViewport2> {
 public:
  static FakeViewport* Create(std::shared_ptr<FakeDisplay> display);
  // The live fake behind an interface pointer, or null when it is none of
  // ours (a device reads its current viewport's description through this,
  // without a call that the journal would show).
  static const FakeViewport* Find(const IDirect3DViewport2* viewport);

  // The last SetViewport2 description; HasViewport2 is false before one.
  bool HasViewport2() const { return hasViewport2_; }
  const D3DVIEWPORT2& Viewport2() const { return viewport2_; }
  D3DMATERIALHANDLE Background() const { return background_; }
  const std::vector<FakeClear>& Clears() const { return clears_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  FAKE_UNMODELLED(Initialize, IDirect3D*)
  FAKE_UNMODELLED(GetViewport, D3DVIEWPORT*)
  FAKE_UNMODELLED(SetViewport, D3DVIEWPORT*)
  FAKE_UNMODELLED(TransformVertices, DWORD, D3DTRANSFORMDATA*, DWORD, DWORD*)
  FAKE_UNMODELLED(LightElements, DWORD, D3DLIGHTDATA*)
  HRESULT STDMETHODCALLTYPE SetBackground(D3DMATERIALHANDLE handle) override;
  HRESULT STDMETHODCALLTYPE GetBackground(D3DMATERIALHANDLE* handle, BOOL* valid) override;
  FAKE_UNMODELLED(SetBackgroundDepth, IDirectDrawSurface*)
  FAKE_UNMODELLED(GetBackgroundDepth, IDirectDrawSurface**, BOOL*)
  HRESULT STDMETHODCALLTYPE Clear(DWORD count, D3DRECT* rects, DWORD flags) override;
  FAKE_UNMODELLED(AddLight, IDirect3DLight*)
  FAKE_UNMODELLED(DeleteLight, IDirect3DLight*)
  FAKE_UNMODELLED(NextLight, IDirect3DLight*, IDirect3DLight**, DWORD)
  HRESULT STDMETHODCALLTYPE GetViewport2(D3DVIEWPORT2* data) override;
  HRESULT STDMETHODCALLTYPE SetViewport2(D3DVIEWPORT2* data) override;

 private:
  explicit FakeViewport(std::shared_ptr<FakeDisplay> display);
  void Finish() override;
  std::shared_ptr<FakeDisplay> display_;
  bool hasViewport2_ = false;
  D3DVIEWPORT2 viewport2_{};
  D3DMATERIALHANDLE background_ = 0;
  std::vector<FakeClear> clears_;
};

class FakeMaterial : public FakeUnknown<IDirect3DMaterial2> {
 public:
  static FakeMaterial* Create(std::shared_ptr<FakeDisplay> display);

  bool HasMaterial() const { return hasMaterial_; }
  const D3DMATERIAL& Material() const { return material_; }
  // Unique among all materials of the process, never 0.
  D3DMATERIALHANDLE Handle() const { return handle_; }
  int SetCount() const { return sets_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE SetMaterial(D3DMATERIAL* data) override;
  HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL* data) override;
  HRESULT STDMETHODCALLTYPE GetHandle(IDirect3DDevice2* device, D3DMATERIALHANDLE* handle) override;

 private:
  explicit FakeMaterial(std::shared_ptr<FakeDisplay> display);
  void Finish() override;
  std::shared_ptr<FakeDisplay> display_;
  bool hasMaterial_ = false;
  D3DMATERIAL material_{};
  D3DMATERIALHANDLE handle_;
  int sets_ = 0;
};
