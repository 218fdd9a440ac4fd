#pragma once

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

struct D3DContext;

// What a context renders each frame. The operations are virtual so that
// the context can be exercised with a recording stand-in.
class D3DScene {
 public:
  D3DScene() = default;
  virtual ~D3DScene() = default;

  virtual HRESULT Attach(D3DContext* newContext);
  virtual HRESULT InitDeviceObjects();
  virtual HRESULT ReleaseDeviceObjects();
  virtual HRESULT RestoreObjects();
  virtual HRESULT Render();

  D3DContext* context = nullptr;
};

// The viewport's background material, present while the device objects exist.
struct SceneMaterial {
  D3DMATERIAL desc;
  D3DMATERIALHANDLE handle;
  IDirect3DMaterial2* material;
};

// Module state of the scene, visible to tests.
extern SceneMaterial* g_backgroundMaterial;
extern D3DVECTOR g_eye;
extern D3DMATRIX g_viewMatrix;
extern D3DMATRIX g_projectionMatrix;
