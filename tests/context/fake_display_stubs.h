/*
 * Supplies one base class per DirectDraw or Direct3D interface, in which the interface's own
 * methods forward to FakeUnexpectedCall with two literals, the interface name and the method name,
 * and return its result unchanged. A fake derives from the matching base and overrides just the
 * calls its model supports; a call to anything else lands in the base and is reported. The bases
 * hold no data and ignore their arguments, so output parameters keep whatever the caller put
 * there. QueryInterface, AddRef and Release are left out, which keeps the bases abstract until a
 * derived fake defines identity and lifetime.
 */
#pragma once

// Bases for the fake DirectX objects: every method that the context does not
// use answers E_NOTIMPL and is recorded as unexpected, so that a test sees any
// call the model does not cover. Written against the installed mingw headers.

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Kept in their own namespace: the shared fakes may use the same names.
namespace ctxfake {

// Records a call that the fake model does not implement.
HRESULT FakeUnexpectedCall(const char* interfaceName, const char* method);

// The three IUnknown methods stay pure virtual here, so this class cannot be instantiated by
// itself. The derived fake must define them and thereby decides how references are counted and
// when the object is deleted.
class StubIDirectDraw : public IDirectDraw {
 public:
  // STDMETHOD declares a virtual method returning HRESULT with the COM calling convention. With
  // override, a signature that differs from the installed header fails to compile instead of
  // adding a new virtual method that interface callers would not reach.
  STDMETHOD(Compact)() override { return FakeUnexpectedCall("IDirectDraw", "Compact"); }
  // No clipper is produced and the output pointer is not cleared. A caller must test the returned
  // HRESULT before it looks at *lplpDDClipper, which may still hold an uninitialised value.
  STDMETHOD(CreateClipper)
  (DWORD dwFlags, LPDIRECTDRAWCLIPPER* lplpDDClipper, IUnknown* pUnkOuter) override {
    return FakeUnexpectedCall("IDirectDraw", "CreateClipper");
  }
  // The colour table is not read, so a test cannot learn from the record which colours were
  // passed. A fake that has to check them must override this and copy the entries during the call.
  STDMETHOD(CreatePalette)
  (DWORD dwFlags, LPPALETTEENTRY lpColorTable, LPDIRECTDRAWPALETTE* lplpDDPalette,
   IUnknown* pUnkOuter) override {
    return FakeUnexpectedCall("IDirectDraw", "CreatePalette");
  }
  // The surface description is not examined, so a primary surface, a back buffer and a depth
  // buffer request all give the same record. A fake that tells them apart has to override this
  // method and inspect the description itself.
  STDMETHOD(CreateSurface)
  (LPDDSURFACEDESC lpDDSurfaceDesc, LPDIRECTDRAWSURFACE* lplpDDSurface,
   IUnknown* pUnkOuter) override {
    return FakeUnexpectedCall("IDirectDraw", "CreateSurface");
  }
  // The source surface gets no extra reference here, and no second surface comes into being that
  // the caller would have to release.
  STDMETHOD(DuplicateSurface)
  (LPDIRECTDRAWSURFACE lpDDSurface, LPDIRECTDRAWSURFACE* lplpDupDDSurface) override {
    return FakeUnexpectedCall("IDirectDraw", "DuplicateSurface");
  }
  // The callback is not invoked, so the caller collects no modes and also gets a failure code.
  // That differs from a driver with no matching modes, which would return DD_OK after zero
  // callbacks; a fake for that case must override this method.
  STDMETHOD(EnumDisplayModes)
  (DWORD dwFlags, LPDDSURFACEDESC lpDDSurfaceDesc, LPVOID lpContext,
   LPDDENUMMODESCALLBACK lpEnumModesCallback) override {
    return FakeUnexpectedCall("IDirectDraw", "EnumDisplayModes");
  }
  // As no callback runs, lpContext is not handed on and no surface reference is passed to the
  // caller.
  STDMETHOD(EnumSurfaces)
  (DWORD dwFlags, LPDDSURFACEDESC lpDDSD, LPVOID lpContext,
   LPDDENUMSURFACESCALLBACK lpEnumSurfacesCallback) override {
    return FakeUnexpectedCall("IDirectDraw", "EnumSurfaces");
  }
  STDMETHOD(FlipToGDISurface)() override {
    return FakeUnexpectedCall("IDirectDraw", "FlipToGDISurface");
  }
  // Neither capability structure is filled in. Code that reads the bits without checking the
  // result sees its own initial contents, for example zeros if it cleared the structure first.
  STDMETHOD(GetCaps)(LPDDCAPS lpDDDriverCaps, LPDDCAPS lpDDHELCaps) override {
    return FakeUnexpectedCall("IDirectDraw", "GetCaps");
  }
  // The description keeps the caller's dwSize and other fields, so a width of 0 set before the
  // call is still 0 after it.
  STDMETHOD(GetDisplayMode)(LPDDSURFACEDESC lpDDSurfaceDesc) override {
    return FakeUnexpectedCall("IDirectDraw", "GetDisplayMode");
  }
  // The count is left as the caller set it. The usual two-step use, first asking for the count and
  // then for the codes, therefore cannot size its array from this stub.
  STDMETHOD(GetFourCCCodes)(LPDWORD lpNumCodes, LPDWORD lpCodes) override {
    return FakeUnexpectedCall("IDirectDraw", "GetFourCCCodes");
  }
  STDMETHOD(GetGDISurface)(LPDIRECTDRAWSURFACE* lplpGDIDDSurface) override {
    return FakeUnexpectedCall("IDirectDraw", "GetGDISurface");
  }
  STDMETHOD(GetMonitorFrequency)(LPDWORD lpdwFrequency) override {
    return FakeUnexpectedCall("IDirectDraw", "GetMonitorFrequency");
  }
  STDMETHOD(GetScanLine)(LPDWORD lpdwScanLine) override {
    return FakeUnexpectedCall("IDirectDraw", "GetScanLine");
  }
  // The flag is left unwritten. A loop that waits for it to change without looking at the HRESULT
  // would not end on this stub.
  STDMETHOD(GetVerticalBlankStatus)(WINBOOL* lpbIsInVB) override {
    return FakeUnexpectedCall("IDirectDraw", "GetVerticalBlankStatus");
  }
  STDMETHOD(Initialize)(GUID* lpGUID) override {
    return FakeUnexpectedCall("IDirectDraw", "Initialize");
  }
  STDMETHOD(RestoreDisplayMode)() override {
    return FakeUnexpectedCall("IDirectDraw", "RestoreDisplayMode");
  }
  // The window is not touched and no level is remembered, so later calls on the same object cannot
  // depend on exclusive mode having been granted.
  STDMETHOD(SetCooperativeLevel)(HWND hWnd, DWORD dwFlags) override {
    return FakeUnexpectedCall("IDirectDraw", "SetCooperativeLevel");
  }
  // This version takes three values, while the IDirectDraw2 method of the same name takes five.
  // The signatures are distinct, so a fake that supports mode changes through both interfaces
  // needs an override for each.
  STDMETHOD(SetDisplayMode)(DWORD dwWidth, DWORD dwHeight, DWORD dwBPP) override {
    return FakeUnexpectedCall("IDirectDraw", "SetDisplayMode");
  }
  // Returns at once without waiting and does not signal hEvent, so frame timing cannot be modelled
  // through this base.
  STDMETHOD(WaitForVerticalBlank)(DWORD dwFlags, HANDLE hEvent) override {
    return FakeUnexpectedCall("IDirectDraw", "WaitForVerticalBlank");
  }
};

// IDirectDraw2 derives from IUnknown and not from IDirectDraw, so nothing is inherited from the
// stub above and the shared methods are written out again. For the same reason a pointer to one
// interface must not be cast to the other; callers get the second one through QueryInterface.
class StubIDirectDraw2 : public IDirectDraw2 {
 public:
  // The interface literal differs from that of the older stub, so the record shows through which
  // of the two versions a call was made. Keep it in step with the class when copying a method
  // between them.
  STDMETHOD(Compact)() override { return FakeUnexpectedCall("IDirectDraw2", "Compact"); }
  STDMETHOD(CreateClipper)
  (DWORD dwFlags, LPDIRECTDRAWCLIPPER* lplpDDClipper, IUnknown* pUnkOuter) override {
    return FakeUnexpectedCall("IDirectDraw2", "CreateClipper");
  }
  STDMETHOD(CreatePalette)
  (DWORD dwFlags, LPPALETTEENTRY lpColorTable, LPDIRECTDRAWPALETTE* lplpDDPalette,
   IUnknown* pUnkOuter) override {
    return FakeUnexpectedCall("IDirectDraw2", "CreatePalette");
  }
  // The description and surface types here are still the first versions, the same as in
  // IDirectDraw. One surface fake based on StubIDirectDrawSurface can therefore be handed out by
  // both draw interfaces.
  STDMETHOD(CreateSurface)
  (LPDDSURFACEDESC lpDDSurfaceDesc, LPDIRECTDRAWSURFACE* lplpDDSurface,
   IUnknown* pUnkOuter) override {
    return FakeUnexpectedCall("IDirectDraw2", "CreateSurface");
  }
  STDMETHOD(DuplicateSurface)
  (LPDIRECTDRAWSURFACE lpDDSurface, LPDIRECTDRAWSURFACE* lplpDupDDSurface) override {
    return FakeUnexpectedCall("IDirectDraw2", "DuplicateSurface");
  }
  // A mode list built through this call stays empty, so a fake used for mode selection must
  // override it and call lpEnumModesCallback once per mode, passing lpContext through.
  STDMETHOD(EnumDisplayModes)
  (DWORD dwFlags, LPDDSURFACEDESC lpDDSurfaceDesc, LPVOID lpContext,
   LPDDENUMMODESCALLBACK lpEnumModesCallback) override {
    return FakeUnexpectedCall("IDirectDraw2", "EnumDisplayModes");
  }
  STDMETHOD(EnumSurfaces)
  (DWORD dwFlags, LPDDSURFACEDESC lpDDSD, LPVOID lpContext,
   LPDDENUMSURFACESCALLBACK lpEnumSurfacesCallback) override {
    return FakeUnexpectedCall("IDirectDraw2", "EnumSurfaces");
  }
  STDMETHOD(FlipToGDISurface)() override {
    return FakeUnexpectedCall("IDirectDraw2", "FlipToGDISurface");
  }
  STDMETHOD(GetCaps)(LPDDCAPS lpDDDriverCaps, LPDDCAPS lpDDHELCaps) override {
    return FakeUnexpectedCall("IDirectDraw2", "GetCaps");
  }
  STDMETHOD(GetDisplayMode)(LPDDSURFACEDESC lpDDSurfaceDesc) override {
    return FakeUnexpectedCall("IDirectDraw2", "GetDisplayMode");
  }
  STDMETHOD(GetFourCCCodes)(LPDWORD lpNumCodes, LPDWORD lpCodes) override {
    return FakeUnexpectedCall("IDirectDraw2", "GetFourCCCodes");
  }
  STDMETHOD(GetGDISurface)(LPDIRECTDRAWSURFACE* lplpGDIDDSurface) override {
    return FakeUnexpectedCall("IDirectDraw2", "GetGDISurface");
  }
  STDMETHOD(GetMonitorFrequency)(LPDWORD lpdwFrequency) override {
    return FakeUnexpectedCall("IDirectDraw2", "GetMonitorFrequency");
  }
  STDMETHOD(GetScanLine)(LPDWORD lpdwScanLine) override {
    return FakeUnexpectedCall("IDirectDraw2", "GetScanLine");
  }
  STDMETHOD(GetVerticalBlankStatus)(WINBOOL* lpbIsInVB) override {
    return FakeUnexpectedCall("IDirectDraw2", "GetVerticalBlankStatus");
  }
  STDMETHOD(Initialize)(GUID* lpGUID) override {
    return FakeUnexpectedCall("IDirectDraw2", "Initialize");
  }
  // The failure leaves the display mode as it is. A teardown path that calls this on an unmodelled
  // object shows up in the record even if the caller ignores the result.
  STDMETHOD(RestoreDisplayMode)() override {
    return FakeUnexpectedCall("IDirectDraw2", "RestoreDisplayMode");
  }
  STDMETHOD(SetCooperativeLevel)(HWND hWnd, DWORD dwFlags) override {
    return FakeUnexpectedCall("IDirectDraw2", "SetCooperativeLevel");
  }
  // The refresh rate and flags are the two arguments added to the older form. Both are dropped
  // with the rest, so a test that cares about the chosen rate has to capture it in an override.
  STDMETHOD(SetDisplayMode)
  (DWORD dwWidth, DWORD dwHeight, DWORD dwBPP, DWORD dwRefreshRate, DWORD dwFlags) override {
    return FakeUnexpectedCall("IDirectDraw2", "SetDisplayMode");
  }
  STDMETHOD(WaitForVerticalBlank)(DWORD dwFlags, HANDLE hEvent) override {
    return FakeUnexpectedCall("IDirectDraw2", "WaitForVerticalBlank");
  }
  // This slot exists in IDirectDraw2 but not in IDirectDraw. Neither total nor free memory is
  // written, so a caller that compares them after ignoring the failure would work with its own
  // initial values.
  STDMETHOD(GetAvailableVidMem)(LPDDSCAPS lpDDCaps, LPDWORD lpdwTotal, LPDWORD lpdwFree) override {
    return FakeUnexpectedCall("IDirectDraw2", "GetAvailableVidMem");
  }
};

// Stands for any kind of surface, since primary, back, depth and texture surfaces share this
// interface. Differences between them, such as attachments or a pixel format, must be state in the
// derived fake.
class StubIDirectDrawSurface : public IDirectDrawSurface {
 public:
  // No link is stored, so GetAttachedSurface cannot return the surface later and no reference to
  // it is taken. A fake that models a depth buffer attachment should override both, together with
  // DeleteAttachedSurface.
  STDMETHOD(AddAttachedSurface)(LPDIRECTDRAWSURFACE lpDDSAttachedSurface) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "AddAttachedSurface");
  }
  STDMETHOD(AddOverlayDirtyRect)(LPRECT lpRect) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "AddOverlayDirtyRect");
  }
  // A blit used as a colour or depth fill also arrives here, with a null source surface. The stub
  // does not dereference any of the pointers, so such a call is reported like an ordinary copy.
  STDMETHOD(Blt)
  (LPRECT lpDestRect, LPDIRECTDRAWSURFACE lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwFlags,
   LPDDBLTFX lpDDBltFx) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "Blt");
  }
  STDMETHOD(BltBatch)(LPDDBLTBATCH lpDDBltBatch, DWORD dwCount, DWORD dwFlags) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "BltBatch");
  }
  STDMETHOD(BltFast)
  (DWORD dwX, DWORD dwY, LPDIRECTDRAWSURFACE lpDDSrcSurface, LPRECT lpSrcRect,
   DWORD dwTrans) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "BltFast");
  }
  STDMETHOD(DeleteAttachedSurface)
  (DWORD dwFlags, LPDIRECTDRAWSURFACE lpDDSAttachedSurface) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "DeleteAttachedSurface");
  }
  STDMETHOD(EnumAttachedSurfaces)
  (LPVOID lpContext, LPDDENUMSURFACESCALLBACK lpEnumSurfacesCallback) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "EnumAttachedSurfaces");
  }
  STDMETHOD(EnumOverlayZOrders)
  (DWORD dwFlags, LPVOID lpContext, LPDDENUMSURFACESCALLBACK lpfnCallback) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "EnumOverlayZOrders");
  }
  // The result is a failure but not DDERR_WASSTILLDRAWING, so a caller that retries only on that
  // code leaves its loop after one attempt.
  STDMETHOD(Flip)(LPDIRECTDRAWSURFACE lpDDSurfaceTargetOverride, DWORD dwFlags) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "Flip");
  }
  // The requested capabilities are not compared with anything and no reference is added for the
  // caller. An override that does return a surface has to add one, because COM callers release
  // what they receive.
  STDMETHOD(GetAttachedSurface)
  (LPDDSCAPS lpDDSCaps, LPDIRECTDRAWSURFACE* lplpDDAttachedSurface) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "GetAttachedSurface");
  }
  // A poll that repeats while the result is DDERR_WASSTILLDRAWING ends at once here, whereas a
  // loop that waits for DD_OK would keep going.
  STDMETHOD(GetBltStatus)(DWORD dwFlags) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "GetBltStatus");
  }
  STDMETHOD(GetCaps)(LPDDSCAPS lpDDSCaps) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "GetCaps");
  }
  STDMETHOD(GetClipper)(LPDIRECTDRAWCLIPPER* lplpDDClipper) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "GetClipper");
  }
  STDMETHOD(GetColorKey)(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "GetColorKey");
  }
  // The device context handle is not written, so a caller must not draw with it or pass it to
  // ReleaseDC after this failure.
  STDMETHOD(GetDC)(HDC* lphDC) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "GetDC");
  }
  STDMETHOD(GetFlipStatus)(DWORD dwFlags) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "GetFlipStatus");
  }
  STDMETHOD(GetOverlayPosition)(LPLONG lplX, LPLONG lplY) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "GetOverlayPosition");
  }
  STDMETHOD(GetPalette)(LPDIRECTDRAWPALETTE* lplpDDPalette) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "GetPalette");
  }
  STDMETHOD(GetPixelFormat)(LPDDPIXELFORMAT lpDDPixelFormat) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "GetPixelFormat");
  }
  STDMETHOD(GetSurfaceDesc)(LPDDSURFACEDESC lpDDSurfaceDesc) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "GetSurfaceDesc");
  }
  STDMETHOD(Initialize)(LPDIRECTDRAW lpDD, LPDDSURFACEDESC lpDDSurfaceDesc) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "Initialize");
  }
  // The returned failure is not DDERR_SURFACELOST. Code that compares with that exact value does
  // not start a restore, while code that tests with FAILED treats the surface as unusable.
  STDMETHOD(IsLost)() override { return FakeUnexpectedCall("IDirectDrawSurface", "IsLost"); }
  // The description's surface pointer and pitch stay as the caller left them, and no lock is held
  // afterwards. Pixel access is valid only after an override has supplied memory and returned
  // success.
  STDMETHOD(Lock)
  (LPRECT lpDestRect, LPDDSURFACEDESC lpDDSurfaceDesc, DWORD dwFlags, HANDLE hEvent) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "Lock");
  }
  STDMETHOD(ReleaseDC)(HDC hDC) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "ReleaseDC");
  }
  // One call restores nothing and reports a failure, so a loss-recovery test needs overrides of
  // this and IsLost that share a lost flag.
  STDMETHOD(Restore)() override { return FakeUnexpectedCall("IDirectDrawSurface", "Restore"); }
  STDMETHOD(SetClipper)(LPDIRECTDRAWCLIPPER lpDDClipper) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "SetClipper");
  }
  STDMETHOD(SetColorKey)(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "SetColorKey");
  }
  STDMETHOD(SetOverlayPosition)(LONG lX, LONG lY) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "SetOverlayPosition");
  }
  // The palette gets no reference from this call. An override that keeps the pointer should add
  // one and release the previous palette, as a real surface does.
  STDMETHOD(SetPalette)(LPDIRECTDRAWPALETTE lpDDPalette) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "SetPalette");
  }
  STDMETHOD(Unlock)(LPVOID lpSurfaceData) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "Unlock");
  }
  STDMETHOD(UpdateOverlay)
  (LPRECT lpSrcRect, LPDIRECTDRAWSURFACE lpDDDestSurface, LPRECT lpDestRect, DWORD dwFlags,
   LPDDOVERLAYFX lpDDOverlayFx) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "UpdateOverlay");
  }
  STDMETHOD(UpdateOverlayDisplay)(DWORD dwFlags) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "UpdateOverlayDisplay");
  }
  STDMETHOD(UpdateOverlayZOrder)(DWORD dwFlags, LPDIRECTDRAWSURFACE lpDDSReference) override {
    return FakeUnexpectedCall("IDirectDrawSurface", "UpdateOverlayZOrder");
  }
};

// Holds no colour table, so entries given to SetEntries cannot be read back with GetEntries. A
// fake that models palettes has to override the pair over one shared array.
class StubIDirectDrawPalette : public IDirectDrawPalette {
 public:
  STDMETHOD(GetCaps)(LPDWORD lpdwCaps) override {
    return FakeUnexpectedCall("IDirectDrawPalette", "GetCaps");
  }
  // The caller's buffer is not filled, whatever range dwBase and dwNumEntries describe; the range
  // is not checked either.
  STDMETHOD(GetEntries)
  (DWORD dwFlags, DWORD dwBase, DWORD dwNumEntries, LPPALETTEENTRY lpEntries) override {
    return FakeUnexpectedCall("IDirectDrawPalette", "GetEntries");
  }
  STDMETHOD(Initialize)(LPDIRECTDRAW lpDD, DWORD dwFlags, LPPALETTEENTRY lpDDColorTable) override {
    return FakeUnexpectedCall("IDirectDrawPalette", "Initialize");
  }
  STDMETHOD(SetEntries)
  (DWORD dwFlags, DWORD dwStartingEntry, DWORD dwCount, LPPALETTEENTRY lpEntries) override {
    return FakeUnexpectedCall("IDirectDrawPalette", "SetEntries");
  }
};

// Objects made by this interface come back through output pointers, so a working fake needs its
// own device and viewport fakes to hand out, normally built on the stubs below.
class StubIDirect3D2 : public IDirect3D2 {
 public:
  // The device callback is not run. A fake that feeds device enumeration must call it once per
  // device with ctx, and should stop when the callback asks for cancellation.
  STDMETHOD(EnumDevices)(LPD3DENUMDEVICESCALLBACK cb, void* ctx) override {
    return FakeUnexpectedCall("IDirect3D2", "EnumDevices");
  }
  STDMETHOD(CreateLight)(struct IDirect3DLight** light, IUnknown* outer) override {
    return FakeUnexpectedCall("IDirect3D2", "CreateLight");
  }
  STDMETHOD(CreateMaterial)(struct IDirect3DMaterial2** material, IUnknown* outer) override {
    return FakeUnexpectedCall("IDirect3D2", "CreateMaterial");
  }
  STDMETHOD(CreateViewport)(struct IDirect3DViewport2** viewport, IUnknown* outer) override {
    return FakeUnexpectedCall("IDirect3D2", "CreateViewport");
  }
  STDMETHOD(FindDevice)(D3DFINDDEVICESEARCH* search, D3DFINDDEVICERESULT* result) override {
    return FakeUnexpectedCall("IDirect3D2", "FindDevice");
  }
  // The class identifier and the target surface are both ignored. An override is the place to
  // check that the chosen device matches and that the surface already has what the device needs,
  // such as an attached depth buffer.
  STDMETHOD(CreateDevice)
  (REFCLSID rclsid, IDirectDrawSurface* surface, struct IDirect3DDevice2** device) override {
    return FakeUnexpectedCall("IDirect3D2", "CreateDevice");
  }
};

// The largest of the interfaces here, covering scene bracketing, state, transforms and drawing. No
// state is kept, so each setter and its getter have to be overridden together if a test wants to
// read a value back.
class StubIDirect3DDevice2 : public IDirect3DDevice2 {
 public:
  STDMETHOD(GetCaps)(D3DDEVICEDESC* hal_desc, D3DDEVICEDESC* hel_desc) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "GetCaps");
  }
  STDMETHOD(SwapTextureHandles)(IDirect3DTexture2* tex1, IDirect3DTexture2* tex2) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "SwapTextureHandles");
  }
  STDMETHOD(GetStats)(D3DSTATS* stats) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "GetStats");
  }
  // Adding a viewport is separate from making it current: this call and SetCurrentViewport are
  // distinct methods and are recorded under different names. A fake that checks the order must
  // override both.
  STDMETHOD(AddViewport)(IDirect3DViewport2* viewport) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "AddViewport");
  }
  STDMETHOD(DeleteViewport)(IDirect3DViewport2* viewport) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "DeleteViewport");
  }
  STDMETHOD(NextViewport)
  (IDirect3DViewport2* ref, IDirect3DViewport2** viewport, DWORD flags) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "NextViewport");
  }
  // No format reaches the callback, so texture format selection finds no candidates through this
  // base.
  STDMETHOD(EnumTextureFormats)(LPD3DENUMTEXTUREFORMATSCALLBACK cb, void* ctx) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "EnumTextureFormats");
  }
  // A caller that tests the result stops here and does not reach EndScene, so an unmodelled scene
  // normally leaves one record instead of a pair.
  STDMETHOD(BeginScene)() override { return FakeUnexpectedCall("IDirect3DDevice2", "BeginScene"); }
  STDMETHOD(EndScene)() override { return FakeUnexpectedCall("IDirect3DDevice2", "EndScene"); }
  STDMETHOD(GetDirect3D)(IDirect3D2** d3d) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "GetDirect3D");
  }
  STDMETHOD(SetCurrentViewport)(IDirect3DViewport2* viewport) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "SetCurrentViewport");
  }
  STDMETHOD(GetCurrentViewport)(IDirect3DViewport2** viewport) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "GetCurrentViewport");
  }
  STDMETHOD(SetRenderTarget)(IDirectDrawSurface* surface, DWORD flags) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "SetRenderTarget");
  }
  STDMETHOD(GetRenderTarget)(IDirectDrawSurface** surface) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "GetRenderTarget");
  }
  STDMETHOD(Begin)(D3DPRIMITIVETYPE d3dpt, D3DVERTEXTYPE dwVertexTypeDesc, DWORD dwFlags) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "Begin");
  }
  STDMETHOD(BeginIndexed)
  (D3DPRIMITIVETYPE primitive_type, D3DVERTEXTYPE vertex_type, void* vertices, DWORD vertex_count,
   DWORD flags) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "BeginIndexed");
  }
  // Called once for each vertex between Begin and End, so a caller that ignores the failures adds
  // one report per vertex: a triangle gives five in all, for Begin, three vertices and End.
  STDMETHOD(Vertex)(void* vertex) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "Vertex");
  }
  STDMETHOD(Index)(WORD wVertexIndex) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "Index");
  }
  STDMETHOD(End)(DWORD dwFlags) override { return FakeUnexpectedCall("IDirect3DDevice2", "End"); }
  STDMETHOD(GetRenderState)
  (D3DRENDERSTATETYPE dwRenderStateType, LPDWORD lpdwRenderState) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "GetRenderState");
  }
  // Each state change is reported by method name only. Two calls with different render states give
  // identical records, so an override is needed to tell them apart.
  STDMETHOD(SetRenderState)(D3DRENDERSTATETYPE dwRenderStateType, DWORD dwRenderState) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "SetRenderState");
  }
  STDMETHOD(GetLightState)(D3DLIGHTSTATETYPE dwLightStateType, LPDWORD lpdwLightState) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "GetLightState");
  }
  STDMETHOD(SetLightState)(D3DLIGHTSTATETYPE dwLightStateType, DWORD dwLightState) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "SetLightState");
  }
  STDMETHOD(SetTransform)(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "SetTransform");
  }
  STDMETHOD(GetTransform)(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "GetTransform");
  }
  STDMETHOD(MultiplyTransform)(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "MultiplyTransform");
  }
  STDMETHOD(DrawPrimitive)
  (D3DPRIMITIVETYPE primitive_type, D3DVERTEXTYPE vertex_type, void* vertices, DWORD vertex_count,
   DWORD flags) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "DrawPrimitive");
  }
  // Neither array is read, so counts that do not fit their arrays go unnoticed here.
  STDMETHOD(DrawIndexedPrimitive)
  (D3DPRIMITIVETYPE primitive_type, D3DVERTEXTYPE vertex_type, void* vertices, DWORD vertex_count,
   WORD* indices, DWORD index_count, DWORD flags) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "DrawIndexedPrimitive");
  }
  STDMETHOD(SetClipStatus)(D3DCLIPSTATUS* clip_status) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "SetClipStatus");
  }
  STDMETHOD(GetClipStatus)(D3DCLIPSTATUS* clip_status) override {
    return FakeUnexpectedCall("IDirect3DDevice2", "GetClipStatus");
  }
};

// Both viewport generations are part of this one interface, with the older structure in
// GetViewport and SetViewport and the newer one in the methods ending in 2. A fake that overrides
// only one form still reports use of the other.
class StubIDirect3DViewport2 : public IDirect3DViewport2 {
 public:
  STDMETHOD(Initialize)(IDirect3D* d3d) override {
    return FakeUnexpectedCall("IDirect3DViewport2", "Initialize");
  }
  STDMETHOD(GetViewport)(D3DVIEWPORT* data) override {
    return FakeUnexpectedCall("IDirect3DViewport2", "GetViewport");
  }
  STDMETHOD(SetViewport)(D3DVIEWPORT* data) override {
    return FakeUnexpectedCall("IDirect3DViewport2", "SetViewport");
  }
  STDMETHOD(TransformVertices)
  (DWORD vertex_count, D3DTRANSFORMDATA* data, DWORD flags, DWORD* offscreen) override {
    return FakeUnexpectedCall("IDirect3DViewport2", "TransformVertices");
  }
  STDMETHOD(LightElements)(DWORD element_count, D3DLIGHTDATA* data) override {
    return FakeUnexpectedCall("IDirect3DViewport2", "LightElements");
  }
  STDMETHOD(SetBackground)(D3DMATERIALHANDLE hMat) override {
    return FakeUnexpectedCall("IDirect3DViewport2", "SetBackground");
  }
  STDMETHOD(GetBackground)(D3DMATERIALHANDLE* material, WINBOOL* valid) override {
    return FakeUnexpectedCall("IDirect3DViewport2", "GetBackground");
  }
  STDMETHOD(SetBackgroundDepth)(IDirectDrawSurface* surface) override {
    return FakeUnexpectedCall("IDirect3DViewport2", "SetBackgroundDepth");
  }
  STDMETHOD(GetBackgroundDepth)(IDirectDrawSurface** surface, WINBOOL* valid) override {
    return FakeUnexpectedCall("IDirect3DViewport2", "GetBackgroundDepth");
  }
  // The rectangles and flags are not read, so a call with a count of 0 is reported in the same way
  // as a full clear.
  STDMETHOD(Clear)(DWORD count, D3DRECT* rects, DWORD flags) override {
    return FakeUnexpectedCall("IDirect3DViewport2", "Clear");
  }
  STDMETHOD(AddLight)(IDirect3DLight* light) override {
    return FakeUnexpectedCall("IDirect3DViewport2", "AddLight");
  }
  STDMETHOD(DeleteLight)(IDirect3DLight* light) override {
    return FakeUnexpectedCall("IDirect3DViewport2", "DeleteLight");
  }
  STDMETHOD(NextLight)(IDirect3DLight* ref, IDirect3DLight** light, DWORD flags) override {
    return FakeUnexpectedCall("IDirect3DViewport2", "NextLight");
  }
  STDMETHOD(GetViewport2)(D3DVIEWPORT2* data) override {
    return FakeUnexpectedCall("IDirect3DViewport2", "GetViewport2");
  }
  // Takes D3DVIEWPORT2, which also carries a clip volume. An override that stores it should store
  // a copy, since callers commonly pass a local structure.
  STDMETHOD(SetViewport2)(D3DVIEWPORT2* data) override {
    return FakeUnexpectedCall("IDirect3DViewport2", "SetViewport2");
  }
};

}  // namespace ctxfake

#pragma GCC diagnostic pop
