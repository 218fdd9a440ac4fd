/*
 * Records what a program does to its Direct3D viewports and materials, so that tests can read it
 * back. Apart from QueryInterface, the interface methods first describe the call to Enter and stop
 * with its result when that is a failure; only then do they check their arguments and touch the
 * stored state. A rejected call therefore has still passed through Enter but leaves the state as
 * it was. Constructors list each object with its display and Finish takes it off again, so the raw
 * pointers in those lists must not outlive Finish.
 */
#include "fakes/fake_d3d.h"

#include <algorithm>

namespace {

template <class T>
void Forget(std::vector<T*>& list, T* object) {
  // remove only moves the kept pointers forward; erase then cuts the tail. An object that is not
  // in the list leaves it unchanged.
  list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

// Starts above 0 because GetBackground reports handle 0 as no background. The first material gets
// 0x100, the next 0x101.
D3DMATERIALHANDLE g_nextHandle = 0x100;

// Every live fake viewport, whatever its world.
std::vector<FakeViewport*> g_liveViewports;

}  // namespace

// ---- FakeViewport ---------------------------------------------------------

FakeViewport* FakeViewport::Create(std::shared_ptr<FakeDisplay> display) {
  return new FakeViewport(std::move(display));
}

FakeViewport::FakeViewport(std::shared_ptr<FakeDisplay> display)
    : FakeUnknown("viewport"), display_(std::move(display)) {
  display_->viewports.push_back(this);
  g_liveViewports.push_back(this);
}

void FakeViewport::Finish() {
  Forget(display_->viewports, this);
  Forget(g_liveViewports, this);
}

const FakeViewport* FakeViewport::Find(const IDirect3DViewport2* viewport) {
  for (const FakeViewport* live : g_liveViewports) {
    // The cast gives the interface address to compare with. The given pointer is never
    // dereferenced, so a foreign object just fails to match.
    if (static_cast<const IDirect3DViewport2*>(live) == viewport) return live;
  }
  return nullptr;
}

HRESULT FakeViewport::QueryInterface(REFIID iid, void** out) {
  return AnswerSelf(iid, IID_IDirect3DViewport2, out);
}

HRESULT FakeViewport::SetBackground(D3DMATERIALHANDLE handle) {
  HRESULT hr = Enter("SetBackground", FakeHex(handle));
  if (FAILED(hr)) return hr;
  background_ = handle;
  return D3D_OK;
}

HRESULT FakeViewport::GetBackground(D3DMATERIALHANDLE* handle, BOOL* valid) {
  HRESULT hr = Enter("GetBackground");
  if (FAILED(hr)) return hr;
  if (handle == nullptr || valid == nullptr) return DDERR_INVALIDPARAMS;
  *handle = background_;
  *valid = background_ != 0;
  return D3D_OK;
}

HRESULT FakeViewport::Clear(DWORD count, D3DRECT* rects, DWORD flags) {
  // The text is built before the checks so that bad calls are described too. It shows only the
  // first rectangle, read only when there is one, while clears_ keeps them all.
  std::string args = FakeFormat("count=%lu flags=0x%lx", count, flags);
  if (rects != nullptr && count > 0) {
    args += FakeFormat(" rect=%ld,%ld,%ld,%ld", rects[0].x1, rects[0].y1, rects[0].x2, rects[0].y2);
  }
  HRESULT hr = Enter("Clear", args);
  if (FAILED(hr)) return hr;
  if (rects == nullptr || count == 0) return DDERR_INVALIDPARAMS;
  // Copies the rectangles, since the caller may reuse its array after the call.
  clears_.push_back({std::vector<D3DRECT>(rects, rects + count), flags});
  return D3D_OK;
}

HRESULT FakeViewport::GetViewport2(D3DVIEWPORT2* data) {
  HRESULT hr = Enter("GetViewport2");
  if (FAILED(hr)) return hr;
  // The size must match exactly because the assignment below writes a whole D3DVIEWPORT2.
  if (data == nullptr || data->dwSize != sizeof(D3DVIEWPORT2)) return DDERR_INVALIDPARAMS;
  *data = viewport2_;
  return D3D_OK;
}

HRESULT FakeViewport::SetViewport2(D3DVIEWPORT2* data) {
  std::string args = "null";
  if (data != nullptr) {
    args = FakeFormat("size=%lu %lu,%lu %lux%lu clip=%g,%g %gx%g z=%g..%g", data->dwSize, data->dwX,
                      data->dwY, data->dwWidth, data->dwHeight, data->dvClipX, data->dvClipY,
                      data->dvClipWidth, data->dvClipHeight, data->dvMinZ, data->dvMaxZ);
  }
  HRESULT hr = Enter("SetViewport2", args);
  if (FAILED(hr)) return hr;
  if (data == nullptr || data->dwSize != sizeof(D3DVIEWPORT2)) return DDERR_INVALIDPARAMS;
  viewport2_ = *data;
  // Tells a description that was set from the zeroed initial one.
  hasViewport2_ = true;
  return D3D_OK;
}

// ---- FakeMaterial ---------------------------------------------------------

FakeMaterial* FakeMaterial::Create(std::shared_ptr<FakeDisplay> display) {
  return new FakeMaterial(std::move(display));
}

FakeMaterial::FakeMaterial(std::shared_ptr<FakeDisplay> display)
    : FakeUnknown("material"), display_(std::move(display)), handle_(g_nextHandle++) {
  display_->materials.push_back(this);
}

void FakeMaterial::Finish() {
  Forget(display_->materials, this);
}

HRESULT FakeMaterial::QueryInterface(REFIID iid, void** out) {
  return AnswerSelf(iid, IID_IDirect3DMaterial2, out);
}

HRESULT FakeMaterial::SetMaterial(D3DMATERIAL* data) {
  std::string args = "null";
  if (data != nullptr) {
    args = FakeFormat("size=%lu diffuse=%g,%g,%g,%g ramp=%lu", data->dwSize, data->diffuse.r,
                      data->diffuse.g, data->diffuse.b, data->diffuse.a, data->dwRampSize);
  }
  HRESULT hr = Enter("SetMaterial", args);
  if (FAILED(hr)) return hr;
  if (data == nullptr || data->dwSize != sizeof(D3DMATERIAL)) return DDERR_INVALIDPARAMS;
  material_ = *data;
  hasMaterial_ = true;
  // Counts accepted calls only; a null or wrongly sized record returns before this.
  ++sets_;
  return D3D_OK;
}

HRESULT FakeMaterial::GetMaterial(D3DMATERIAL* data) {
  HRESULT hr = Enter("GetMaterial");
  if (FAILED(hr)) return hr;
  if (data == nullptr || data->dwSize != sizeof(D3DMATERIAL)) return DDERR_INVALIDPARAMS;
  *data = material_;
  return D3D_OK;
}

HRESULT FakeMaterial::GetHandle(IDirect3DDevice2* device, D3DMATERIALHANDLE* handle) {
  // The device only supplies a label and must not be null; the handle is the same for every
  // device.
  HRESULT hr = Enter("GetHandle", FakeLive::LabelOf(device));
  if (FAILED(hr)) return hr;
  if (device == nullptr || handle == nullptr) return DDERR_INVALIDPARAMS;
  *handle = handle_;
  return D3D_OK;
}
