#include "scene/scene.h"

// Stand-in definitions until the scene is written; each does nothing.
HRESULT D3DScene::Attach(D3DContext*) {
  return 0;
}
HRESULT D3DScene::InitDeviceObjects() {
  return 0;
}
HRESULT D3DScene::ReleaseDeviceObjects() {
  return 0;
}
HRESULT D3DScene::RestoreObjects() {
  return 0;
}
HRESULT D3DScene::Render() {
  return 0;
}
