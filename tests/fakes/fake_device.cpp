/*
 * Plays a Direct3D device for tests by keeping what it is told in memory and drawing nothing. The
 * modelled IDirect3DDevice2 methods call Enter first and return its failure before touching any
 * state; the others end in Unmodelled. SetTransform and the viewport calls build up state that
 * DrawPrimitive reads at the moment of a D3DDP_DONOTCLIP draw, so they have to come before it.
 * DrawPrimitive copies its vertices into a FakeDraw, which a test reads back later. The device
 * counts its references on viewports and target itself, and Finish gives them back.
 */
#include "fakes/fake_device.h"

#include <algorithm>
#include <cmath>

#include "fakes/fake_d3d.h"
#include "fakes/fake_world.h"

namespace {

// Where a vertex lies, for a check against the viewport.
struct Position {
  // After ThroughTransforms these are x/w, y/w and z/w; after OnScreen they are the vertex's own
  // pixel coordinates. The message in CheckClipPromise names which of the two it prints.
  double x, y, z;
  bool inside;
};

// A point through world, view and projection (row vectors, as Direct3D
// multiplies), divided by w and tested against the viewport's clip volume:
// x/w from dvClipX to dvClipX + dvClipWidth, y/w from dvClipY -
// dvClipHeight up to dvClipY, z/w from dvMinZ to dvMaxZ, and w above 0.
Position ThroughTransforms(const D3DMATRIX& world, const D3DMATRIX& view,
                           const D3DMATRIX& projection, const D3DVIEWPORT2& port, float x, float y,
                           float z) {
  // The fourth component is 1 so that the translation row of each matrix counts: x = 2 under a
  // matrix that only moves by _41 = 3 gives 2 * 1 + 1 * 3 = 5.
  double in[4] = {x, y, z, 1.0};
  for (const D3DMATRIX* matrix : {&world, &view, &projection}) {
    const D3DMATRIX& m = *matrix;
    // Each result needs all four old components, so the row is built apart and copied back only
    // when complete; writing into 'in' directly would mix old and new values.
    const double out[4] = {
        in[0] * m._11 + in[1] * m._21 + in[2] * m._31 + in[3] * m._41,
        in[0] * m._12 + in[1] * m._22 + in[2] * m._32 + in[3] * m._42,
        in[0] * m._13 + in[1] * m._23 + in[2] * m._33 + in[3] * m._43,
        in[0] * m._14 + in[1] * m._24 + in[2] * m._34 + in[3] * m._44,
    };
    std::copy(out, out + 4, in);
  }
  const double w = in[3];
  Position p{in[0] / w, in[1] / w, in[2] / w, false};
  // The test on w is not covered by the others: a point at (-0.5, 0, -0.5, -1) divides to (0.5, 0,
  // 0.5) and would pass a usual clip volume although it lies behind the eye. A w of 0 fails here
  // too, whatever the division gave. Points exactly on a border count as inside.
  p.inside = w > 0.0 && p.x >= port.dvClipX && p.x <= port.dvClipX + port.dvClipWidth &&
             p.y <= port.dvClipY && p.y >= port.dvClipY - port.dvClipHeight && p.z >= port.dvMinZ &&
             p.z <= port.dvMaxZ;
  return p;
}

// A pre-transformed vertex against the viewport's rectangle in pixels.
Position OnScreen(const D3DVIEWPORT2& port, const D3DTLVERTEX& v) {
  Position p{v.sx, v.sy, v.sz, false};
  const double left = port.dwX, top = port.dwY;
  // Both edges belong to the rectangle: with dwX 0 and dwWidth 640, an sx of 0 and an sx of 640
  // are both inside. The depth range is the same dvMinZ to dvMaxZ that transformed vertices are
  // held to.
  p.inside = p.x >= left && p.x <= left + port.dwWidth && p.y >= top &&
             p.y <= top + port.dwHeight && p.z >= port.dvMinZ && p.z <= port.dvMaxZ;
  return p;
}

}  // namespace

FakeDevice* FakeDevice::Create(IDirectDrawSurface* target, const GUID& deviceGuid,
                               const std::string& label) {
  return new FakeDevice(target, deviceGuid, label);
}

FakeDevice::FakeDevice(IDirectDrawSurface* target, const GUID& guid, const std::string& label)
    : FakeUnknown(label), guid_(guid) {
  FakeHold(target_, target);
}

// A device lets go of its viewports and its target when it goes, as
// Direct3D does.
void FakeDevice::Finish() {
  // Only JoinDisplay sets display_, so a device created on its own has no list to leave. One that
  // joined has to take its pointer out, or the display would go on listing a device that is gone.
  if (display_) {
    auto& list = display_->devices;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  // The current viewport is referenced twice, once here and once through the list, so it is
  // dropped in both places.
  FakeDrop(current_);
  for (IDirect3DViewport2*& viewport : viewports_) FakeDrop(viewport);
  // Clearing the vector only discards the pointers; the references were given back by the loop
  // above.
  viewports_.clear();
  FakeDrop(target_);
}

// The display must not be null, as it is used at once. It gets a bare pointer without an AddRef,
// so being listed does not keep the device alive, while the device does share ownership of the
// display.
void FakeDevice::JoinDisplay(std::shared_ptr<FakeDisplay> display) {
  display_ = std::move(display);
  display_->devices.push_back(this);
}

HRESULT FakeDevice::QueryInterface(REFIID iid, void** out) {
  return AnswerSelf(iid, IID_IDirect3DDevice2, out);
}

HRESULT FakeDevice::GetCaps(D3DDEVICEDESC*, D3DDEVICEDESC*) {
  return Unmodelled("GetCaps");
}

HRESULT FakeDevice::SwapTextureHandles(IDirect3DTexture2*, IDirect3DTexture2*) {
  return Unmodelled("SwapTextureHandles");
}

HRESULT FakeDevice::GetStats(D3DSTATS*) {
  return Unmodelled("GetStats");
}

HRESULT FakeDevice::AddViewport(IDirect3DViewport2* viewport) {
  HRESULT hr = Enter("AddViewport", FakeLive::LabelOf(viewport));
  if (FAILED(hr)) return hr;
  if (viewport == nullptr) return DDERR_INVALIDPARAMS;
  // A viewport may be in the list only once. DeleteViewport erases one entry and drops one list
  // reference, which balances only under this rule.
  if (std::find(viewports_.begin(), viewports_.end(), viewport) != viewports_.end()) {
    return DDERR_INVALIDPARAMS;
  }
  // This reference belongs to the list. Adding does not make the viewport current;
  // SetCurrentViewport has to follow and takes a reference of its own.
  viewport->AddRef();
  viewports_.push_back(viewport);
  return D3D_OK;
}

HRESULT FakeDevice::DeleteViewport(IDirect3DViewport2* viewport) {
  HRESULT hr = Enter("DeleteViewport", FakeLive::LabelOf(viewport));
  if (FAILED(hr)) return hr;
  auto it = std::find(viewports_.begin(), viewports_.end(), viewport);
  if (viewport == nullptr || it == viewports_.end()) return DDERR_INVALIDPARAMS;
  viewports_.erase(it);
  // Deleting the current viewport gives back both references, the one of current_ and the one of
  // the list. Without this step the device would keep as current a viewport that is no longer
  // added.
  if (current_ == viewport) FakeDrop(current_);
  FakeDrop(viewport);
  return D3D_OK;
}

HRESULT FakeDevice::NextViewport(IDirect3DViewport2*, IDirect3DViewport2**, DWORD) {
  return Unmodelled("NextViewport");
}

HRESULT FakeDevice::EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, void* context) {
  HRESULT hr = Enter("EnumTextureFormats",
                     FakeFormat("%d formats", static_cast<int>(textureFormats.size())));
  if (FAILED(hr)) return hr;
  if (callback == nullptr) return DDERR_INVALIDPARAMS;
  for (const DDSURFACEDESC& format : textureFormats) {
    // The callback gets its own copy, as a driver would hand out.
    DDSURFACEDESC copy = format;
    // Any answer other than D3DENUMRET_CANCEL goes on to the next format.
    if (callback(&copy, context) == D3DENUMRET_CANCEL) break;
  }
  // Returned whether the list ran out, was empty or was cancelled by the callback, so a caller may
  // have received formats from a call that then fails.
  return textureFormatsResult;
}

HRESULT FakeDevice::BeginScene() {
  HRESULT hr = Enter("BeginScene");
  if (FAILED(hr)) return hr;
  // A second BeginScene in a row fails and is not counted. With the matching test in EndScene,
  // scenesBegun_ is one more than scenesEnded_ inside a scene and equal to it outside.
  if (inScene_) return D3DERR_SCENE_IN_SCENE;
  inScene_ = true;
  ++scenesBegun_;
  return D3D_OK;
}

HRESULT FakeDevice::EndScene() {
  HRESULT hr = Enter("EndScene");
  if (FAILED(hr)) return hr;
  if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
  inScene_ = false;
  ++scenesEnded_;
  return D3D_OK;
}

HRESULT FakeDevice::GetDirect3D(IDirect3D2**) {
  return Unmodelled("GetDirect3D");
}

HRESULT FakeDevice::SetCurrentViewport(IDirect3DViewport2* viewport) {
  HRESULT hr = Enter("SetCurrentViewport", FakeLive::LabelOf(viewport));
  if (FAILED(hr)) return hr;
  // Direct3D only makes an added viewport current.
  if (viewport == nullptr ||
      std::find(viewports_.begin(), viewports_.end(), viewport) == viewports_.end()) {
    return DDERR_INVALIDPARAMS;
  }
  FakeHold(current_, viewport);
  return D3D_OK;
}

HRESULT FakeDevice::GetCurrentViewport(IDirect3DViewport2** viewport) {
  HRESULT hr = Enter("GetCurrentViewport");
  if (FAILED(hr)) return hr;
  if (viewport == nullptr) return DDERR_INVALIDPARAMS;
  *viewport = current_;
  // The caller's pointer has already been written, so on this failure it holds null and not an old
  // value. On success the caller owns the reference added below and must release it.
  if (current_ == nullptr) return D3DERR_NOCURRENTVIEWPORT;
  current_->AddRef();
  return D3D_OK;
}

HRESULT FakeDevice::SetRenderTarget(IDirectDrawSurface*, DWORD) {
  return Unmodelled("SetRenderTarget");
}

HRESULT FakeDevice::GetRenderTarget(IDirectDrawSurface** surface) {
  HRESULT hr = Enter("GetRenderTarget");
  if (FAILED(hr)) return hr;
  if (surface == nullptr) return DDERR_INVALIDPARAMS;
  *surface = target_;
  // A device without a target still succeeds and hands out null, unlike GetCurrentViewport, which
  // fails when it has nothing to give.
  if (target_ != nullptr) target_->AddRef();
  return D3D_OK;
}

HRESULT FakeDevice::Begin(D3DPRIMITIVETYPE, D3DVERTEXTYPE, DWORD) {
  return Unmodelled("Begin");
}

HRESULT FakeDevice::BeginIndexed(D3DPRIMITIVETYPE, D3DVERTEXTYPE, void*, DWORD, DWORD) {
  return Unmodelled("BeginIndexed");
}

HRESULT FakeDevice::Vertex(void*) {
  return Unmodelled("Vertex");
}

HRESULT FakeDevice::Index(WORD) {
  return Unmodelled("Index");
}

HRESULT FakeDevice::End(DWORD) {
  return Unmodelled("End");
}

HRESULT FakeDevice::GetRenderState(D3DRENDERSTATETYPE type, DWORD* value) {
  HRESULT hr = Enter("GetRenderState", FakeFormat("%d", static_cast<int>(type)));
  if (FAILED(hr)) return hr;
  if (value == nullptr) return DDERR_INVALIDPARAMS;
  // Looked up with find and not with [], so reading adds no entry and RenderStates() lists only
  // what was set. A state never set reads as 0, whatever Direct3D's own default is.
  auto it = renderStates_.find(type);
  *value = it == renderStates_.end() ? 0 : it->second;
  return D3D_OK;
}

HRESULT FakeDevice::SetRenderState(D3DRENDERSTATETYPE type, DWORD value) {
  HRESULT hr = Enter("SetRenderState", FakeFormat("%d=%lu", static_cast<int>(type), value));
  if (FAILED(hr)) return hr;
  renderStates_[type] = value;
  return D3D_OK;
}

HRESULT FakeDevice::GetLightState(D3DLIGHTSTATETYPE, DWORD*) {
  return Unmodelled("GetLightState");
}

HRESULT FakeDevice::SetLightState(D3DLIGHTSTATETYPE, DWORD) {
  return Unmodelled("SetLightState");
}

// Answers for both GetTransform and the clip check, so the two agree on a state that was never
// set. The identity is made on the fly and not stored, which keeps HasTransform false for such a
// state.
D3DMATRIX FakeDevice::CurrentTransform(D3DTRANSFORMSTATETYPE state) const {
  auto it = transforms_.find(state);
  if (it != transforms_.end()) return it->second;
  D3DMATRIX identity{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
  return identity;
}

// D3DDP_DONOTCLIP tells the driver that every vertex lies inside the
// viewport, so that it may skip clipping; a driver without guard-band
// clipping then rasterises whatever lies outside beyond the surface. Each
// vertex is put through the device's current transforms (or, pre-transformed,
// taken as pixels) and judged against the current viewport's description;
// the first one outside is recorded as a misuse. Without a current viewport
// described by SetViewport2 there is nothing to judge against.
void FakeDevice::CheckClipPromise(const FakeDraw& draw) const {
  const FakeViewport* viewport = FakeViewport::Find(current_);
  if (viewport == nullptr || !viewport->HasViewport2()) return;
  const D3DVIEWPORT2& port = viewport->Viewport2();
  const D3DMATRIX world = CurrentTransform(D3DTRANSFORMSTATE_WORLD);
  const D3DMATRIX view = CurrentTransform(D3DTRANSFORMSTATE_VIEW);
  const D3DMATRIX projection = CurrentTransform(D3DTRANSFORMSTATE_PROJECTION);
  int outside = 0, first = -1;
  Position firstPosition{};
  // Goes through all the vertices even after one has failed, because the message gives the total
  // as well as the first.
  for (DWORD i = 0; i < draw.vertexCount; ++i) {
    Position p;
    // The vertex type picks the one vector DrawPrimitive filled, which holds vertexCount entries,
    // so i stays in range. The last branch can only be D3DVT_VERTEX, since DrawPrimitive turns
    // away other types before it calls this.
    if (draw.vertexType == D3DVT_TLVERTEX) {
      p = OnScreen(port, draw.tlVertices[i]);
    } else if (draw.vertexType == D3DVT_LVERTEX) {
      const D3DLVERTEX& v = draw.lVertices[i];
      p = ThroughTransforms(world, view, projection, port, v.x, v.y, v.z);
    } else {
      const D3DVERTEX& v = draw.vertices[i];
      p = ThroughTransforms(world, view, projection, port, v.x, v.y, v.z);
    }
    if (p.inside) continue;
    // Compares the count before raising it, so only the first failure is kept: with vertex 0
    // inside and vertices 1 and 2 outside, 'outside' ends at 2 and 'first' at 1.
    if (outside++ == 0) {
      first = static_cast<int>(i);
      firstPosition = p;
    }
  }
  if (outside == 0) return;
  // One message per draw, however many vertices are outside. The draw itself does not fail:
  // DrawPrimitive still records it and returns D3D_OK.
  FakeLive::Misuse(
      FakeFormat("%s DrawPrimitive with D3DDP_DONOTCLIP: %d of %lu vertices outside the viewport "
                 "(%lux%lu, clip x %g..%g, y %g..%g), the first vertex %d at %s (%.3f, %.3f, %.3f)",
                 Label().c_str(), outside, draw.vertexCount, port.dwWidth, port.dwHeight,
                 port.dvClipX, port.dvClipX + port.dvClipWidth, port.dvClipY - port.dvClipHeight,
                 port.dvClipY, first, draw.vertexType == D3DVT_TLVERTEX ? "pixel" : "x/w, y/w, z/w",
                 firstPosition.x, firstPosition.y, firstPosition.z));
}

HRESULT FakeDevice::SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  HRESULT hr = Enter("SetTransform", FakeFormat("%d", static_cast<int>(state)));
  if (FAILED(hr)) return hr;
  if (matrix == nullptr) return DDERR_INVALIDPARAMS;
  // Stores a copy, so the caller may change or reuse its matrix afterwards without altering
  // earlier state.
  transforms_[state] = *matrix;
  return D3D_OK;
}

HRESULT FakeDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  HRESULT hr = Enter("GetTransform", FakeFormat("%d", static_cast<int>(state)));
  if (FAILED(hr)) return hr;
  if (matrix == nullptr) return DDERR_INVALIDPARAMS;
  *matrix = CurrentTransform(state);
  return D3D_OK;
}

HRESULT FakeDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) {
  return Unmodelled("MultiplyTransform");
}

HRESULT FakeDevice::DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, void* vertices,
                                  DWORD count, DWORD flags) {
  HRESULT hr =
      Enter("DrawPrimitive", FakeFormat("type=%d vt=%d count=%lu flags=%lu", static_cast<int>(type),
                                        static_cast<int>(vertexType), count, flags));
  if (FAILED(hr)) return hr;
  // Null is accepted with a count of 0; the range copied below is then empty and the draw is
  // recorded without vertices.
  if (vertices == nullptr && count != 0) return DDERR_INVALIDPARAMS;
  FakeDraw draw{type, vertexType, count, flags, {}, {}, {}};
  // The untyped pointer is read as the structure vertexType names, so the caller's array must
  // really hold 'count' of those. Copying lets the caller reuse its buffer right after the call.
  switch (vertexType) {
    case D3DVT_TLVERTEX: {
      const auto* first = static_cast<const D3DTLVERTEX*>(vertices);
      draw.tlVertices.assign(first, first + count);
      break;
    }
    case D3DVT_LVERTEX: {
      const auto* first = static_cast<const D3DLVERTEX*>(vertices);
      draw.lVertices.assign(first, first + count);
      break;
    }
    case D3DVT_VERTEX: {
      const auto* first = static_cast<const D3DVERTEX*>(vertices);
      draw.vertices.assign(first, first + count);
      break;
    }
    default:
      // Leaves before draws_ is touched, so a refused draw does not show up in Draws().
      return DDERR_INVALIDPARAMS;
  }
  // Has to run before the push_back, which moves the vertex vectors out of 'draw'.
  if ((flags & D3DDP_DONOTCLIP) != 0) CheckClipPromise(draw);
  draws_.push_back(std::move(draw));
  return D3D_OK;
}

HRESULT FakeDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE, D3DVERTEXTYPE, void*, DWORD, WORD*,
                                         DWORD, DWORD) {
  return Unmodelled("DrawIndexedPrimitive");
}

HRESULT FakeDevice::SetClipStatus(D3DCLIPSTATUS*) {
  return Unmodelled("SetClipStatus");
}

HRESULT FakeDevice::GetClipStatus(D3DCLIPSTATUS*) {
  return Unmodelled("GetClipStatus");
}

// The colour masks decide the kind of format: (16, 0xF800, 0x07E0, 0x001F) gives a 5-6-5 RGB
// format without alpha, and (8, 0, 0, 0) an 8-bit palettized one.
DDSURFACEDESC FakeTextureFormat(DWORD bits, DWORD red, DWORD green, DWORD blue, DWORD alpha) {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof(DDSURFACEDESC);
  // The flags tell a reader which members are filled in; width and height are not among them and
  // stay 0.
  desc.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  desc.ddpfPixelFormat.dwRGBBitCount = bits;
  // Without colour masks the alpha mask is ignored, and a bit count other than 8, 4 or 2 falls
  // through to the 1-bit palettized flag.
  if (red == 0 && green == 0 && blue == 0) {
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB | (bits == 8   ? DDPF_PALETTEINDEXED8
                                               : bits == 4 ? DDPF_PALETTEINDEXED4
                                               : bits == 2 ? DDPF_PALETTEINDEXED2
                                                           : DDPF_PALETTEINDEXED1);
  } else {
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB | (alpha != 0 ? DDPF_ALPHAPIXELS : 0);
    desc.ddpfPixelFormat.dwRBitMask = red;
    desc.ddpfPixelFormat.dwGBitMask = green;
    desc.ddpfPixelFormat.dwBBitMask = blue;
    desc.ddpfPixelFormat.dwRGBAlphaBitMask = alpha;
  }
  return desc;
}
