#pragma once

#include <windows.h>

#include "d3dcontext/context.h"
#include "scene/scene.h"

// A scene that only counts what the context asks of it. Render fails by
// default, so that a context with no DirectX objects at all can run
// RenderFrame: the failed render ends the frame before anything is flipped.
class CountingScene : public D3DScene {
 public:
  explicit CountingScene(bool* destroyed = nullptr) : destroyed_(destroyed) {}
  ~CountingScene() override {
    if (destroyed_ != nullptr) *destroyed_ = true;
  }
  HRESULT Attach(D3DContext* newContext) override {
    ++attaches;
    context = newContext;
    return S_OK;
  }
  HRESULT InitDeviceObjects() override {
    ++inits;
    return S_OK;
  }
  HRESULT ReleaseDeviceObjects() override {
    ++releases;
    return S_OK;
  }
  HRESULT RestoreObjects() override {
    ++restores;
    return S_OK;
  }
  HRESULT Render() override {
    ++renders;
    return E_FAIL;
  }

  int attaches = 0, inits = 0, releases = 0, restores = 0, renders = 0;

 private:
  bool* destroyed_;
};

// A context that says it is fully built without holding any DirectX
// object: the window's rules look only at its flags, its view rectangle and
// its scene.
inline void MakeReadyWithoutObjects(D3DContext* context, HWND window, D3DScene* scene, LONG width,
                                    LONG height) {
  context->window = window;
  context->scene = scene;
  context->readyFlags = READY_ALL;
  context->runFlags = RUN_ZBUFFER | RUN_ACTIVE;
  context->pauseCount = 0;
  context->viewRect = {0, 0, width, height};
}

// Removes a quit message that a destroyed window posted to this thread,
// and says whether there was one.
inline bool TakeQuitMessage() {
  MSG message;
  return PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

// Removes what is queued for this thread without dispatching it. A window
// that still needs painting keeps WM_PAINT in the queue until it is
// validated, so it is validated here; the bound makes sure this ends.
inline void DrainMessages() {
  MSG message;
  for (int i = 0; i < 10000 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (message.message == WM_PAINT) ValidateRect(message.hwnd, nullptr);
  }
}
