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
