#include "scene/scene.h"

#include <new>

#include "base/com_release.h"
#include "d3dcontext/context.h"
#include "diag/log.h"
#include "diag/result_codes.h"
#include "base/current_module.h"
#include "scene/effects.h"
#include "scene/matrix.h"

// Each failure is reported once, where it is found, with this file and the
// line of the report so that the report sites can be told apart.
#define REPORT(code) \
  ReportError((code), "File = %s, Line = #%ld\n", __FILE__, static_cast<long>(__LINE__))

SceneMaterial* g_backgroundMaterial = nullptr;
D3DVECTOR g_eye = {{0.0f}, {10.0f}, {-10.0f}};
D3DVECTOR g_at = {{0.0f}, {0.0f}, {0.0f}};
D3DVECTOR g_up = {{0.0f}, {1.0f}, {0.0f}};
float g_nearPlane = 1.0f;
float g_farPlane = 10000.0f;
D3DMATRIX g_viewMatrix = {};
D3DMATRIX g_projectionMatrix = {};

namespace {

constexpr float FIELD_OF_VIEW = 3.1415927f * 0.5f;

// One step gives up after this many restores. A lost surface normally comes
// back with one; while another application holds the display, or a mode
// switch is under way, a surface can be lost again at once, or the restore
// itself keep reporting the loss, and retrying without end would hold the
// player's thread for good. The step then fails with the loss, and the
// context (and, after it, the next render call) tries again.
constexpr int SURFACE_RESTORE_LIMIT = 5;

// A surface lost to another application (or a mode switch) has to be
// restored before the device accepts a scene again; restoring can itself
// report a lost surface while the display is still being handed back.
template <typename Call>
HRESULT WithSurfaceRecovery(D3DContext* context, Call call) {
  HRESULT hr = call();
  int restores = 0;
  while (hr == DDERR_SURFACELOST) {
    HRESULT restored;
    do {
      if (restores == SURFACE_RESTORE_LIMIT) return DDERR_SURFACELOST;
      ++restores;
      restored = context->RestoreSurfaces();
    } while (restored == DDERR_SURFACELOST);
    if (FAILED(restored)) return restored;
    hr = call();
  }
  return hr;
}

// Begins the frame's scene. A scene that an earlier frame could not close
// (its EndScene failed, or its recovery gave up on lost surfaces) makes the
// device refuse every later BeginScene, and the picture would freeze until
// the device is rebuilt: it is closed, and the scene begun once more.
HRESULT BeginFrameScene(D3DContext* context, IDirect3DDevice2* device) {
  auto begin = [device] { return device->BeginScene(); };
  HRESULT hr = WithSurfaceRecovery(context, begin);
  if (hr != D3DERR_SCENE_IN_SCENE) return hr;
  WithSurfaceRecovery(context, [device] { return device->EndScene(); });
  return WithSurfaceRecovery(context, begin);
}

void ReleaseBackground() {
  if (g_backgroundMaterial == nullptr) return;
  ReleaseField(g_backgroundMaterial->material);
  delete g_backgroundMaterial;
  g_backgroundMaterial = nullptr;
}

// The black material that every clear of the viewport fills with.
HRESULT CreateBackground(IDirect3D2* direct3D, IDirect3DDevice2* device) {
  auto* background = new (std::nothrow) SceneMaterial();
  if (background == nullptr) {
    REPORT(E_OUTOFMEMORY);
    return E_OUTOFMEMORY;
  }
  HRESULT hr =
      CheckCreated(direct3D->CreateMaterial(&background->material, nullptr), background->material);
  if (FAILED(hr)) {
    REPORT(hr);
    delete background;
    return hr;
  }
  // The description is set before the handle is taken and again after it:
  // a driver may read the material when it hands out the handle or only at
  // the next SetMaterial, and either way the handle names a described
  // material. The last description keeps the colour and asks for a ramp of
  // one entry, all that one flat colour needs. None of these steps stops
  // the build: the background only gives the clear its colour, and the
  // effects draw without it, so a failure is reported and the build goes on.
  D3DMATERIAL& desc = background->desc;
  desc = {};
  desc.dwSize = sizeof(D3DMATERIAL);
  desc.diffuse.r = desc.diffuse.g = desc.diffuse.b = 0.0f;
  desc.diffuse.a = 1.0f;
  desc.dwRampSize = 16;
  hr = background->material->SetMaterial(&desc);
  if (FAILED(hr)) REPORT(hr);
  hr = background->material->GetHandle(device, &background->handle);
  if (FAILED(hr)) REPORT(hr);
  hr = background->material->SetMaterial(&desc);
  if (FAILED(hr)) REPORT(hr);

  desc.diffuse.r = desc.diffuse.g = desc.diffuse.b = 0.0f;
  desc.dwRampSize = 1;
  hr = background->material->SetMaterial(&desc);
  if (FAILED(hr)) REPORT(hr);
  g_backgroundMaterial = background;
  return S_OK;
}

void DrawEffect(IDirect3DDevice2* device) {
  switch (g_effectKind) {
    case EFFECT_OSCILLOSCOPE:
      DrawOscilloscope(device);
      break;
    case EFFECT_RIBBON:
      DrawRibbon(device);
      break;
    case EFFECT_COLOR_CIRCLE:
      DrawColorCircle(device);
      break;
    case EFFECT_CARPET:
      DrawCarpet(device);
      break;
    default:
      break;
  }
}

}  // namespace

HRESULT D3DScene::Attach(D3DContext* newContext) {
  if (newContext == nullptr) {
    REPORT(APPERR_INVALIDPARAMS);
    return APPERR_INVALIDPARAMS;
  }
  context = newContext;
  return S_OK;
}

HRESULT D3DScene::InitDeviceObjects() {
  if (context == nullptr || !context->IsReady()) {
    REPORT(APPERR_NOT_INITIALIZED);
    return APPERR_NOT_INITIALIZED;
  }
  IDirect3D2* direct3D = context->direct3D;
  IDirect3DDevice2* device = context->device;
  IDirect3DViewport2* viewport = context->viewport;
  if (direct3D == nullptr || device == nullptr || viewport == nullptr) {
    REPORT(E_FAIL);
    return E_FAIL;
  }

  // A device that is built again without having been released first must
  // not leave the old material behind.
  ReleaseBackground();
  HRESULT hr = CreateBackground(direct3D, device);
  if (FAILED(hr)) return hr;
  // Reported, not fatal: see CreateBackground.
  hr = viewport->SetBackground(g_backgroundMaterial->handle);
  if (FAILED(hr)) REPORT(hr);

  static const struct {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } kRenderStates[] = {
      {D3DRENDERSTATE_ZENABLE, 1},
      {D3DRENDERSTATE_TEXTUREHANDLE, 0},
      {D3DRENDERSTATE_DITHERENABLE, 1},
  };
  for (const auto& entry : kRenderStates) {
    hr = device->SetRenderState(entry.state, entry.value);
    if (FAILED(hr)) {
      REPORT(hr);
      return E_FAIL;
    }
  }

  MatProjection(&g_projectionMatrix, g_nearPlane, g_farPlane, FIELD_OF_VIEW);
  hr = device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &g_projectionMatrix);
  if (FAILED(hr)) {
    REPORT(hr);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT D3DScene::ReleaseDeviceObjects() {
  ReleaseBackground();
  return S_OK;
}

HRESULT D3DScene::RestoreObjects() {
  return S_OK;
}

HRESULT D3DScene::Render() {
  if (context == nullptr || !context->IsReady()) {
    REPORT(APPERR_NOT_INITIALIZED);
    return APPERR_NOT_INITIALIZED;
  }
  IDirect3DDevice2* device = context->device;
  IDirect3DViewport2* viewport = context->viewport;
  RECT viewRect = {0, 0, 0, 0};
  context->GetViewRect(&viewRect);
  if (device == nullptr || viewport == nullptr) {
    REPORT(APPERR_NOT_INITIALIZED);
    return APPERR_NOT_INITIALIZED;
  }

  D3DRECT clearRect;
  clearRect.x1 = viewRect.left;
  clearRect.y1 = viewRect.top;
  clearRect.x2 = viewRect.right;
  clearRect.y2 = viewRect.bottom;
  HRESULT hr = viewport->Clear(1, &clearRect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
  if (FAILED(hr)) {
    REPORT(hr);
    return hr;
  }

  hr = BeginFrameScene(context, device);
  if (FAILED(hr)) {
    REPORT(hr);
    return hr;
  }

  if (g_effectKind == EFFECT_RIBBON || g_effectKind == EFFECT_CARPET) {
    if (g_effectKind == EFFECT_RIBBON) {
      VecSet(&g_eye, 0.0f, 9.0f, -9.0f);
    } else {
      VecSet(&g_eye, 0.0f, 10.0f, -10.0f);
    }
    MatLookAt(&g_viewMatrix, &g_eye, &g_at, &g_up, 0.0f);
    if (FAILED(device->SetTransform(D3DTRANSFORMSTATE_VIEW, &g_viewMatrix))) {
      // Close the scene all the same: a scene left open makes the next
      // frame's BeginScene fail.
      device->EndScene();
      return E_FAIL;
    }
  }

  if (g_currentModule != nullptr) DrawEffect(device);

  hr = WithSurfaceRecovery(context, [device] { return device->EndScene(); });
  if (FAILED(hr)) {
    REPORT(hr);
    return hr;
  }
  return S_OK;
}
