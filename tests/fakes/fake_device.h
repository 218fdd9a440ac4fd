#pragma once

// A recording IDirect3DDevice2. It can be created on its own (for code that
// only draws) or by a fake IDirect3D2 (CreateDevice), which gives it a
// render target surface.

#include <windows.h>
#include <d3d.h>

#include <map>
#include <memory>
#include <vector>

#include "fakes/fake_com.h"

// One DrawPrimitive call, with a copy of the vertices it was given. A call
// with D3DDP_DONOTCLIP whose vertices do not all lie inside the current
// viewport (through the current world, view and projection; pixels of the
// viewport's rectangle for D3DVT_TLVERTEX) is recorded in
// FakeLive::Misuses().
struct FakeDraw {
  D3DPRIMITIVETYPE primitiveType;
  D3DVERTEXTYPE vertexType;
  DWORD vertexCount;
  DWORD flags;
  std::vector<D3DTLVERTEX> tlVertices;  // filled for D3DVT_TLVERTEX
  std::vector<D3DLVERTEX> lVertices;    // filled for D3DVT_LVERTEX
  std::vector<D3DVERTEX> vertices;      // filled for D3DVT_VERTEX
};

struct FakeDisplay;

class FakeDevice : public FakeUnknown<IDirect3DDevice2> {
 public:
  // A new device with one reference, held by the caller. 'target', when
  // given, is the render target: the device holds a reference to it.
  static FakeDevice* Create(IDirectDrawSurface* target = nullptr,
                            const GUID& deviceGuid = IID_IDirect3DHALDevice,
                            const std::string& label = "device");

  // Lists the device in a world's display (FakeDisplay::Device()); done by
  // the fake IDirect3D2::CreateDevice.
  void JoinDisplay(std::shared_ptr<FakeDisplay> display);

  // What the device has seen.
  const std::vector<FakeDraw>& Draws() const { return draws_; }
  void ClearDraws() { draws_.clear(); }
  // Matrices by transform state (the last one set for each).
  const std::map<D3DTRANSFORMSTATETYPE, D3DMATRIX>& Transforms() const { return transforms_; }
  bool HasTransform(D3DTRANSFORMSTATETYPE state) const { return transforms_.count(state) != 0; }
  const D3DMATRIX& Transform(D3DTRANSFORMSTATETYPE state) const { return transforms_.at(state); }
  // Render states by type (the last value set for each).
  const std::map<D3DRENDERSTATETYPE, DWORD>& RenderStates() const { return renderStates_; }
  // True between a successful BeginScene and its EndScene.
  bool InScene() const { return inScene_; }
  int ScenesBegun() const { return scenesBegun_; }
  int ScenesEnded() const { return scenesEnded_; }
  // Viewports added (each holds one reference of the device) in order,
  // and the current one (also referenced).
  const std::vector<IDirect3DViewport2*>& Viewports() const { return viewports_; }
  IDirect3DViewport2* CurrentViewport() const { return current_; }
  IDirectDrawSurface* Target() const { return target_; }
  const GUID& DeviceGuid() const { return guid_; }

  // The texture formats EnumTextureFormats reports, in order. A test may
  // give an entry a wrong dwSize to play a broken driver.
  std::vector<DDSURFACEDESC> textureFormats;
  // What EnumTextureFormats returns after reporting them: a failure plays a
  // driver that gives up half-way through the list.
  HRESULT textureFormatsResult = D3D_OK;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  // IDirect3DDevice2
  HRESULT STDMETHODCALLTYPE GetCaps(D3DDEVICEDESC* hal, D3DDEVICEDESC* hel) override;
  HRESULT STDMETHODCALLTYPE SwapTextureHandles(IDirect3DTexture2* a, IDirect3DTexture2* b) override;
  HRESULT STDMETHODCALLTYPE GetStats(D3DSTATS* stats) override;
  HRESULT STDMETHODCALLTYPE AddViewport(IDirect3DViewport2* viewport) override;
  HRESULT STDMETHODCALLTYPE DeleteViewport(IDirect3DViewport2* viewport) override;
  HRESULT STDMETHODCALLTYPE NextViewport(IDirect3DViewport2* ref, IDirect3DViewport2** viewport,
                                         DWORD flags) override;
  HRESULT STDMETHODCALLTYPE EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback,
                                               void* context) override;
  HRESULT STDMETHODCALLTYPE BeginScene() override;
  HRESULT STDMETHODCALLTYPE EndScene() override;
  HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D2** d3d) override;
  HRESULT STDMETHODCALLTYPE SetCurrentViewport(IDirect3DViewport2* viewport) override;
  HRESULT STDMETHODCALLTYPE GetCurrentViewport(IDirect3DViewport2** viewport) override;
  HRESULT STDMETHODCALLTYPE SetRenderTarget(IDirectDrawSurface* surface, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE GetRenderTarget(IDirectDrawSurface** surface) override;
  HRESULT STDMETHODCALLTYPE Begin(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType,
                                  DWORD flags) override;
  HRESULT STDMETHODCALLTYPE BeginIndexed(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType,
                                         void* vertices, DWORD count, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE Vertex(void* vertex) override;
  HRESULT STDMETHODCALLTYPE Index(WORD index) override;
  HRESULT STDMETHODCALLTYPE End(DWORD flags) override;
  HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE type, DWORD* value) override;
  HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE type, DWORD value) override;
  HRESULT STDMETHODCALLTYPE GetLightState(D3DLIGHTSTATETYPE type, DWORD* value) override;
  HRESULT STDMETHODCALLTYPE SetLightState(D3DLIGHTSTATETYPE type, DWORD value) override;
  HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE state,
                                              D3DMATRIX* matrix) override;
  HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType,
                                          void* vertices, DWORD count, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType,
                                                 void* vertices, DWORD count, WORD* indices,
                                                 DWORD indexCount, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE SetClipStatus(D3DCLIPSTATUS* status) override;
  HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS* status) override;

 private:
  FakeDevice(IDirectDrawSurface* target, const GUID& guid, const std::string& label);
  void Finish() override;
  // The matrix last set for a state, or the identity, as a device starts.
  D3DMATRIX CurrentTransform(D3DTRANSFORMSTATETYPE state) const;
  void CheckClipPromise(const FakeDraw& draw) const;

  std::shared_ptr<FakeDisplay> display_;
  IDirectDrawSurface* target_ = nullptr;
  GUID guid_;
  std::vector<FakeDraw> draws_;
  std::map<D3DTRANSFORMSTATETYPE, D3DMATRIX> transforms_;
  std::map<D3DRENDERSTATETYPE, DWORD> renderStates_;
  std::vector<IDirect3DViewport2*> viewports_;
  IDirect3DViewport2* current_ = nullptr;
  bool inScene_ = false;
  int scenesBegun_ = 0;
  int scenesEnded_ = 0;
};

// A texture format description as a driver reports it: dwSize 108, caps
// DDSCAPS_TEXTURE and an RGB pixel format of the given masks (bits 8 with
// no masks gives an 8-bit palettized format).
DDSURFACEDESC FakeTextureFormat(DWORD bits, DWORD red, DWORD green, DWORD blue, DWORD alpha = 0);
