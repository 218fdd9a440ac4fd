#include "d3dcontext/context.h"
#include "diag/result_codes.h"
#include "scene/scene.h"

namespace {

// Busy and lost surfaces are retried inside one RenderFrame, but a surface
// that stays busy or lost for good must not hold the player's thread for
// ever. Each render pass and each restore attempt counts against this
// budget; at about 5 ms per render and flip the player is held for well
// under a second before the last failure is returned and the next render
// call starts afresh. Real busy or lost states clear in a few passes.
constexpr int RENDER_FRAME_PASS_LIMIT = 100;

bool IsBusy(HRESULT hr) {
  return hr == DDERR_SURFACEBUSY || hr == DDERR_WASSTILLDRAWING;
}

}  // namespace

HRESULT D3DContext::RenderFrame() {
  if (!IsReady()) return APPERR_NOT_INITIALIZED;
  // A window goes on drawing under its menus and dialogs (the clipper
  // leaves them out); full screen leaves the screen to GDI meanwhile.
  if (pauseCount != 0 && !IsWindowed()) return 0;

  HRESULT failure = S_OK;
  int passes = 0;
  while (passes < RENDER_FRAME_PASS_LIMIT) {
    ++passes;
    HRESULT hr = scene != nullptr ? scene->Render() : S_OK;
    if (SUCCEEDED(hr)) {
      hr = IsWindowed() ? PresentWindowed() : primary->Flip(backBuffer, DDFLIP_WAIT);
      if (SUCCEEDED(hr)) return hr;
    }
    failure = hr;
    if (IsBusy(hr)) continue;
    if (hr != DDERR_SURFACELOST) return hr;

    while (hr == DDERR_SURFACELOST && passes < RENDER_FRAME_PASS_LIMIT) {
      ++passes;
      hr = RestoreSurfaces();
    }
    if (FAILED(hr)) return hr;
  }
  return failure;
}

HRESULT D3DContext::ResetPalette() {
  // A resume that could not give the rendering colours back left GDI's in
  // the palette; activation is the next chance, unless a new pause holds
  // the screen for GDI again.
  if (renderPaletteOwed && pauseCount == 0) {
    HRESULT hr = LeaveGdiMode();
    if (FAILED(hr)) return hr;
  }
  if (primary != nullptr && palette != nullptr) {
    HRESULT hr = primary->SetPalette(palette);
    if (FAILED(hr)) return hr;
  }
  return 0;
}

HRESULT D3DContext::EnterGdiMode() {
  // A window shares the desktop with GDI all along: menus and dialogs draw
  // over the picture, and the Blt's clipper leaves them out.
  if (IsWindowed()) return 0;
  // While a hand-back is owed the palette still holds GDI's colours, and
  // renderEntries the rendering ones, which must not be overwritten.
  if (palette != nullptr && !renderPaletteOwed) {
    // Keep the rendering colours and give GDI its own for menus and dialogs.
    HRESULT hr = palette->GetEntries(0, 0, paletteCount, renderEntries);
    if (FAILED(hr)) return hr;
    hr = palette->SetEntries(0, 0, paletteCount, systemEntries);
    if (FAILED(hr)) return hr;
  }
  if (directDraw2 != nullptr) {
    HRESULT hr = directDraw2->FlipToGDISurface();
    if (FAILED(hr)) return hr;
  }
  if (window != nullptr && IsWindow(window)) {
    // The frame and menu bar are drawn again, and the client area is
    // invalidated as well: RDW_FRAME alone repaints none of it, and the last
    // rendered frame would stay there instead of the Wait screen.
    DrawMenuBar(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
  }
  return 0;
}

HRESULT D3DContext::LeaveGdiMode() {
  HRESULT hr = palette != nullptr ? palette->SetEntries(0, 0, paletteCount, renderEntries) : 0;
  renderPaletteOwed = FAILED(hr);
  return FAILED(hr) ? hr : 0;
}

HRESULT D3DContext::Pause(bool pause) {
  if (pause) {
    ++pauseCount;
    if (pauseCount == 1) {
      HRESULT hr = EnterGdiMode();
      if (FAILED(hr)) return hr;
    }
    return 0;
  }
  if (pauseCount == 0) return APPERR_GENERIC;
  // The count follows the pauses held even when the last resume cannot give
  // the palette back: a count left raised would keep the Wait screen up
  // until restart. The failure is returned and the hand-back stays owed.
  HRESULT hr = pauseCount == 1 ? LeaveGdiMode() : 0;
  --pauseCount;
  return hr;
}

HRESULT D3DContext::RestoreSurfaces() {
  if (!IsReady()) return APPERR_NOT_INITIALIZED;
  // The primary first: the back buffer and z-buffer live in its memory.
  IDirectDrawSurface* surfaces[] = {primary, zBuffer, backBuffer};
  for (IDirectDrawSurface* surface : surfaces) {
    if (surface != nullptr && surface->IsLost() != 0) {
      HRESULT hr = surface->Restore();
      if (FAILED(hr)) return hr;
    }
  }
  if (scene != nullptr) {
    HRESULT hr = scene->RestoreObjects();
    if (FAILED(hr)) return hr;
  }
  return 0;
}

HRESULT D3DContext::GetViewRect(RECT* out) const {
  if (!IsReady()) return APPERR_NOT_INITIALIZED;
  if (out == nullptr) return APPERR_INVALIDPARAMS;
  *out = viewRect;
  return 0;
}
